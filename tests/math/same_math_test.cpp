// The engine's sine, cosine and power on the whole range of arguments the show and the
// tests give them: the same bits in every build (a hash of every result, stored here). Where
// the build's C library is glibc, whose results the stored frames were first made with, each
// result is also within one unit in the last place of glibc's: they differ in the last bit on
// a few arguments in a hundred (and glibc's own last bits change with the processor's
// fused multiply-add), which the engine's truncation to whole numbers has not shown so far.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "math/same_math.h"
#include "result_bits.h"

namespace {

using result_bits::bits;
using result_bits::mix;

// Results over a set of arguments: their hash, how many there were, how many differ from
// the C library's and the first that did.
struct tally {
    uint64_t hash = 0, count = 0, differ = 0, farthest = 0;
    std::string first;

    void add(const char* what, double x, double ours, double c_library) {
        hash = mix(hash ^ bits(x)) ^ bits(ours);
        ++count;
        const uint64_t apart = result_bits::units_apart(ours, c_library);
        if (apart > farthest) farthest = apart;
        if (apart != 0 && differ++ == 0) {
            char text[160];
            std::snprintf(text, sizeof text, "%s(%a) = %a here, %a in the C library", what, x, ours, c_library);
            first = text;
        }
    }
};

void check(const tally& t, uint64_t expected_hash) {
    if (COMPARE_WITH_C_LIBRARY) {
        EXPECT_LE(t.farthest, 1u) << "first difference: " << t.first;
    }
    if (t.differ) {
        std::printf("The C library differs on %llu of %llu arguments, first: %s\n",
                    static_cast<unsigned long long>(t.differ), static_cast<unsigned long long>(t.count),
                    t.first.c_str());
    }
    EXPECT_EQ(t.hash, expected_hash) << std::hex << "hash " << t.hash;
}

// The object's turns: whole degrees as the show keeps them, over many turns either way, and
// fractions of a degree as the tests use them, each made radians as the engine does.
TEST(SameMath, SineAndCosineOfTheObjectsAngles) {
    tally t;
    auto angle = [&](double degrees) {
        const double r = degrees / 180.0 * 3.141592;
        t.add("sin", r, same_math::sin(r), std::sin(r));
        t.add("cos", r, same_math::cos(r), std::cos(r));
    };
    for (int32_t d = -(1 << 17); d <= (1 << 17); ++d) angle(d);
    for (int32_t k = -720 * 64; k <= 720 * 64; ++k) angle(k / 64.0);
    check(t, 0x8b0f31b978b81af6ull);
}

// The zoom's lights, depth and turn: the frame value over twice the show's longest run,
// divided as the zoom divides it.
TEST(SameMath, SineAndCosineOfTheZoomsFrameValues) {
    const double sine_divisors[] = {10.0, 12.0, 7.2, 12.6, 16.2, 65.3, 20.0};
    const double cosine_divisors[] = {11.2, 14.2, 15.0, 13.3, 5.0, 20.0};
    tally t;
    for (int32_t frame = 0; frame < (1 << 17); ++frame) {
        const double td = frame;
        for (double d : sine_divisors) t.add("sin", td / d, same_math::sin(td / d), std::sin(td / d));
        for (double d : cosine_divisors) t.add("cos", td / d, same_math::cos(td / d), std::cos(td / d));
    }
    check(t, 0x198192f8413f62a4ull);
}

// The camera's light curve: the 15th power of a face's cosine, from the ambient floor 0.05
// to facing straight on, at 2^20 steps and both ends.
TEST(SameMath, PowerOfTheFacesCosines) {
    tally t;
    auto power = [&](double c) { t.add("pow", c, same_math::pow(c, 15.0), std::pow(c, 15.0)); };
    const int steps = 1 << 20;
    for (int i = 0; i <= steps; ++i) power(0.05 + (1.0 - 0.05) * i / steps);
    power(0.05);
    power(1.0);
    check(t, 0xf166b7e0c37f30aaull);
}

}  // namespace
