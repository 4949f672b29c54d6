// make_test_show DIR: writes a small data set for the show and a short, fast song with
// 25 orders into DIR, for end-to-end runs of the real programs.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "show_fixture.h"
#include "xm_writer.h"

namespace {

xm::module short_song() {
    xm::module m;
    m.name = "test show";
    m.channels = 2;
    m.speed = 1;
    // At speed 1 a row is one tick, and 250 BPM makes a tick 2.5 / 250 s = 10 ms, so the 40-row
    // pattern lasts 0.4 s.
    m.bpm = 250;
    xm::instrument beep;
    beep.name = "beep";
    xm::sample s;
    s.name = "square";
    for (int i = 0; i < 64; ++i) s.data.push_back(i < 32 ? 8000 : -8000);
    s.loop_length = 64;
    beep.samples.push_back(s);
    m.instruments.push_back(beep);

    xm::pattern p;
    // The show's start wait ends at row 32 of position 0, so the pattern must be longer than 32
    // rows to give that cue.
    p.rows = 40;
    p.cells.resize(static_cast<size_t>(p.rows * m.channels));
    for (int row = 0; row < p.rows; row += 4) {
        xm::cell& c = p.cells[static_cast<size_t>(row * m.channels)];
        // Ten notes, climbing from 49 to 56 and starting again at 49 on row 32.
        c.note = static_cast<uint8_t>(49 + (row / 4) % 8);
        c.instrument = 1;
        if (row % 8 == 0) {
            xm::cell& sync = p.cells[static_cast<size_t>(row * m.channels + 1)];
            sync.effect = 0x20;  // W: sync command, value 66 blinks the border
            sync.param = 0x42;
        }
    }
    m.patterns.push_back(p);
    // Positions 0 to 25 all play pattern 0; the show ends on reaching position 24, so the list
    // must go at least that far.
    m.orders.assign(26, 0);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: make_test_show DIR\n"
                             "Writes a small data set and a short 26-order song (hmm.xm) into DIR.\n");
        return argc == 2 ? 0 : 2;
    }
    std::string dir = argv[1];
    write_show_data(dir);
    auto bytes = xm::write(short_song());
    std::string path = dir + "/hmm.xm";
    FILE* f = std::fopen(path.c_str(), "wb");
    // fclose is checked too, because buffered bytes may fail to reach the disk only then.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}
