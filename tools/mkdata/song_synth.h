// The song's instruments, synthesised from scratch: drums from noise and swept sines,
// tonal instruments from harmonic series whose loop holds whole cycles, so that every
// instrument plays in tune at the note written in the patterns.
#pragma once

#include "xm_writer.h"

namespace song {

// Instrument numbers as the patterns use them (1-based, in the module's order).
enum instrument_number : uint8_t {
    kick = 1,
    snare,
    closed_hat,
    open_hat,
    bass,
    pad,
    lead,
    pluck,
    bell,
    crash,
    reverse_crash,
    instrument_count = reverse_crash,
};

// All instruments, in the order of instrument_number. Deterministic to the byte.
std::vector<xm::instrument> make_instruments();

}  // namespace song
