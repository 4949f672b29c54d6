// The program's one linear congruential generator.
#include "display/random.h"

namespace {

uint32_t state = 1;

}  // namespace

int32_t random_next() {
    state = state * 1103515245u + 12345u;
    return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}

void random_reset() { state = 1; }

uint32_t random_state() { return state; }
