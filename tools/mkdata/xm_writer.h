// A small writer of XM (FastTracker 2 extended module) files: the song data in memory,
// written out as packed patterns, instruments and delta-coded samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xm {

// Every count here is written as given: at most 256 orders, 256 patterns of 1..256 rows,
// 128 instruments and 12 envelope points make a file that players accept.

// One pattern cell. note: 0 none, 1..96 C-0..B-7, 97 key off. instrument: 0 none, 1-based.
// volume: the volume column byte as stored (0 none, 0x10..0x50 set volume 0..64, ...).
// effect/param: the effect column (effect 0x20 is W, the sync command).
struct cell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct pattern {
    int rows = 64;
    std::vector<cell> cells;   // rows x channels, row-major; sized by the writer if empty
};

struct sample {
    std::string name;
    bool sixteen_bit = true;
    std::vector<int16_t> data;     // 16-bit samples, or 8-bit values in -128..127
    uint32_t loop_start = 0;       // in samples
    uint32_t loop_length = 0;      // in samples; 0 = no loop
    bool ping_pong = false;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;
};

struct envelope_point {
    uint16_t tick, value;          // value 0..64
};

struct instrument {
    std::string name;
    std::vector<sample> samples;
    uint8_t keymap[96] = {};       // sample number (0-based, within this instrument) for each note
    std::vector<envelope_point> volume_envelope;  // empty = off
    int sustain_point = -1;        // -1 = none
    uint16_t fadeout = 0;
    int volume_loop_start = -1;    // envelope point numbers; -1 = no envelope loop
    int volume_loop_end = -1;
    uint8_t vibrato_type = 0;      // automatic vibrato: 0 sine, 1 square, 2 ramp down, 3 ramp up
    uint8_t vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct module {
    std::string name;
    int channels = 8;
    int speed = 6;                 // ticks per row
    int bpm = 125;
    int restart = 0;
    bool linear_frequencies = true;
    std::vector<uint8_t> orders;
    std::vector<pattern> patterns;
    std::vector<instrument> instruments;
};

// The whole file.
std::vector<uint8_t> write(const module& m);

}  // namespace xm
