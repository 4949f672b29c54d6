// The program-wide pseudo-random generator: one linear congruential state, 1 at start,
// never reseeded. The start-up palette takes the first 1530 draws, the floating words
// the rest, so the order of draws is part of the picture.
#pragma once

#include <cstdint>

// Next value, 0..32767.
int32_t random_next();
// Back to the start state; for tests and tools that run the show more than once.
void random_reset();
// The raw state, so tests can check how many draws were taken.
uint32_t random_state();
