/*
 * Builds the song in memory: one instrument with a looped square wave, and one pattern that every
 * order points to.
 */
#include "test_song.h"

xm::module test_song(int orders, int rows, int speed, int bpm) {
    xm::module m;
    m.name = "test show";
    m.channels = 2;
    m.speed = speed;
    m.bpm = bpm;
    xm::instrument beep;
    beep.name = "beep";
    xm::sample s;
    s.name = "square";
    for (int i = 0; i < 64; ++i) s.data.push_back(i < 32 ? 8000 : -8000);
    s.loop_length = 64;
    beep.samples.push_back(s);
    m.instruments.push_back(beep);

    xm::pattern p;
    p.rows = rows;
    p.cells.resize(static_cast<size_t>(p.rows * m.channels));
    for (int row = 0; row < p.rows; row += 4) {
        // Cells lie row by row, so channel 0 of a row is at row * channels and channel 1 directly
        // after it.
        xm::cell& c = p.cells[static_cast<size_t>(row * m.channels)];
        // Notes climb from 49 to 56 and start over: row 28 gives 56, row 32 gives 49 again.
        c.note = static_cast<uint8_t>(49 + (row / 4) % 8);
        c.instrument = 1;
        if (row % 8 == 0) {
            xm::cell& sync = p.cells[static_cast<size_t>(row * m.channels + 1)];
            sync.effect = 0x20;
            sync.param = 0x42;
        }
    }
    m.patterns.push_back(p);
    m.orders.assign(static_cast<size_t>(orders), 0);
    return m;
}
