// What the checks of the engine's sine, cosine and power hash and compare results with:
// a double's bits, a mix of them, and the distance between two results.
#pragma once

#include <cstdint>
#include <cstring>

namespace result_bits {

inline uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// splitmix64's finaliser: every bit of the input reaches every bit of the output.
inline uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// How many representable values lie between two results of one sign (their bit patterns'
// distance); the most there is for results of different signs.
inline uint64_t units_apart(double x, double y) {
    const uint64_t a = bits(x), b = bits(y);
    return (a ^ b) >> 63 ? UINT64_MAX : (a > b ? a - b : b - a);
}

}  // namespace result_bits
