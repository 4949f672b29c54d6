// The show's song, "hmm.xm": an original XM module whose instruments are synthesised here.
#pragma once

#include <cstdint>
#include <vector>

// The whole file, deterministic to the byte.
std::vector<uint8_t> make_song();
