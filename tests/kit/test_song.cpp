// Test songs and the WAV-device run shared by the kit tests.
#include "test_song.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace kit_test {

// Cells are stored row by row, two to a row, so a planted cell's index is row * 2 + channel: row
// 7, channel 1 is cell 15. Nothing checks the planted values, so pattern, row and channel must lie
// inside the song being built.
xm::module song(int patterns, const std::vector<uint8_t>& orders, const std::vector<planted>& cells) {
    xm::module m;
    m.name = "kit test";
    m.channels = 2;
    m.speed = speed;
    m.bpm = bpm;
    m.orders = orders;
    xm::instrument in;
    in.name = "saw";
    xm::sample s;
    // A rising ramp from -25600 (i = 0) to 24800 (i = 63), which fits in 16 bits; the loop covers
    // all 64 values.
    for (int i = 0; i < 64; ++i) s.data.push_back(static_cast<int16_t>(i * 800 - 25600));
    s.loop_start = 0;
    s.loop_length = 64;
    in.samples.push_back(s);
    m.instruments.push_back(in);
    for (int p = 0; p < patterns; ++p) {
        xm::pattern pat;
        pat.rows = rows;
        pat.cells.resize(static_cast<size_t>(rows) * 2);
        pat.cells[0] = {49, 1, 0, 0, 0};   // C-4
        pat.cells[1] = {61, 1, 0, 0, 0};   // C-5
        m.patterns.push_back(pat);
    }
    // Only effect, parameter and volume are replaced, so a cell planted on row 0 keeps its note;
    // of two planted on the same cell, the later wins.
    for (const planted& c : cells) {
        xm::cell& cell = m.patterns[static_cast<size_t>(c.pattern)].cells[static_cast<size_t>(c.row * 2 + c.channel)];
        cell.effect = c.effect;
        cell.param = c.param;
        cell.volume = c.volume;
    }
    return m;
}

// ASSERT_NE returns from this function alone, and needs it to return void; the caller carries on
// after a failed open.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A file that can't be opened gives the same empty result as an empty one.
std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    // An int, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

namespace {

// The callbacks take no context argument, so they reach the run's result through this pointer; it
// is null outside run_wav.
run_result* current = nullptr;
int polls_made = 0;

void count_frame() { ++current->frame_callbacks; }
void on_sync(uint32_t value, uint32_t position, uint32_t row) {
    current->syncs.push_back({value, position, row, polls_made});
}

}  // namespace

run_result run_wav(const temp_dir& dir, const xm::module& m, int polls) {
    run_result result;
    current = &result;
    polls_made = 0;
    const std::string song_path = dir.at("song.xm");
    const std::string wav_path = dir.at("out.wav");
    write_file(song_path, xm::write(m));

    kit::use_wav_output(wav_path.c_str());
    kit::set_defaults();
    kit::detect();
    EXPECT_EQ(kit::detected_device(), kit::device_wav_file);
    int32_t period = 0;
    EXPECT_EQ(kit::measure_refresh(&period), kit::ok);
    EXPECT_TRUE(kit::screen_sync());
    EXPECT_EQ(kit::init(), kit::ok);
    kit::module* mod = nullptr;
    EXPECT_EQ(kit::load_module(song_path.c_str(), 1, &mod), kit::ok);
    EXPECT_EQ(kit::start_timer(period, count_frame), kit::ok);
    kit::play_handle handle = kit::play(mod, 0);
    EXPECT_NE(handle, 0);
    EXPECT_EQ(kit::set_sync_callback(handle, on_sync), kit::ok);
    for (int i = 0; i < polls; ++i) {
        kit::play_status s{};
        EXPECT_EQ(kit::get_status(handle, &s), kit::ok);
        // Counted after the request returns, so a sync arriving during the first request is
        // recorded with poll 0.
        ++polls_made;
        result.status.push_back(s);
    }
    kit::stop(mod);
    EXPECT_EQ(kit::free_module(mod), kit::ok);
    kit::close();
    kit::use_wav_output(nullptr);
    // Cleared only after the kit is closed, since the callbacks dereference it unchecked.
    current = nullptr;
    result.wav = read_file(wav_path);
    return result;
}

}  // namespace kit_test
