// Small songs for the kit's tests, made with the XM writer, and a run of the kit's WAV-file
// device over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "temp_folder.h"
#include "xm_writer.h"

namespace kit_test {

constexpr int speed = 6;
constexpr int bpm = 125;
constexpr int tick_frames = 882;                       // 44100 * 2.5 / 125
constexpr int row_frames = speed * tick_frames;
constexpr int rows = 64;
constexpr int frames_per_poll = 630;                   // 44100 / 70

struct planted {
    int pattern, row, channel;
    uint8_t effect, param, volume;
};

// Two channels, one looping instrument; a note at row 0 of every pattern on both channels,
// and `cells` written over that. Orders as given.
xm::module song(int patterns, const std::vector<uint8_t>& orders, const std::vector<planted>& cells);

// A temporary directory, removed with everything in it at the end of the test.
using temp_dir = temp_folder;

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

struct sync_call {
    uint32_t value, position, row;
    int poll;   // number of status requests made before it arrived
    bool operator==(const sync_call&) const = default;
};

struct run_result {
    std::vector<kit::play_status> status;   // after each poll
    std::vector<sync_call> syncs;
    int frame_callbacks = 0;
    std::vector<uint8_t> wav;               // the whole file
};

// The driver's order of kit calls with the WAV-file device, then `polls` status requests.
run_result run_wav(const temp_dir& dir, const xm::module& m, int polls);

}  // namespace kit_test
