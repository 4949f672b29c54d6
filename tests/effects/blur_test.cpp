// The frame blur against the neighbour patterns it must leave, and the packed channel
// sums against a plain per-channel version.
#include "effects/blur.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using frame = std::vector<uint32_t>;

uint32_t at(const frame& f, int x, int y) { return f[y * 320 + x]; }

uint32_t grey(uint32_t v) { return v * 0x010101u; }

// One channel at a time, exactly as the pass is described.
void reference_blur(uint32_t* f) {
    for (int i = 320; i < 320 * 199; ++i) {
        const uint32_t n[4] = {f[i - 1], f[i + 1], f[i - 320], f[i + 320]};
        uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            uint32_t sum = 0;
            for (uint32_t w : n) sum += (w >> shift) & 0xFF;
            out |= (sum >> 2) << shift;
        }
        f[i] = out;
    }
}

TEST(Blur, OneColourStaysAndTopByteClears) {
    frame f(64000, 0xAB3C7E91u);
    blur(f.data());
    for (int i = 0; i < 320; ++i) EXPECT_EQ(f[i], 0xAB3C7E91u) << i;                 // row 0 read only
    for (int i = 320; i < 320 * 199; ++i) ASSERT_EQ(f[i], 0x003C7E91u) << i;
    for (int i = 320 * 199; i < 64000; ++i) EXPECT_EQ(f[i], 0xAB3C7E91u) << i;       // row 199 too
}

TEST(Blur, SingleWhitePixelSmearsRightAndDown) {
    frame f(64000, 0);
    f[100 * 320 + 100] = 0xFFFFFF;
    blur(f.data());
    EXPECT_EQ(at(f, 100, 99), grey(63));
    EXPECT_EQ(at(f, 99, 100), grey(63));
    EXPECT_EQ(at(f, 100, 100), grey(31));
    EXPECT_EQ(at(f, 101, 100), grey(11));
    EXPECT_EQ(at(f, 100, 101), grey(11));
    EXPECT_EQ(at(f, 99, 101), grey(15));
    int lit = 0;
    for (uint32_t p : f) lit += p != 0;
    EXPECT_EQ(lit, 15);
}

TEST(Blur, WhiteTopRowRunsDownAndWrapsIntoNextRow) {
    frame f(64000, 0);
    for (int x = 0; x < 320; ++x) f[x] = 0xFFFFFF;
    blur(f.data());
    for (int x = 0; x < 320; ++x) EXPECT_EQ(at(f, x, 0), 0xFFFFFFu);
    // Column 0's left neighbour is the last pixel of row 0, still white.
    EXPECT_EQ(at(f, 0, 1), grey(127));
    EXPECT_EQ(at(f, 1, 1), grey(95));
    for (int x = 3; x < 320; ++x) EXPECT_EQ(at(f, x, 1), grey(85)) << x;
    const uint32_t column[] = {255, 85, 28, 9, 3, 1};
    for (int y = 0; y < 6; ++y) EXPECT_EQ(at(f, 100, y), grey(column[y])) << "row " << y;
    for (int y = 6; y < 200; ++y) ASSERT_EQ(at(f, 100, y), 0u) << "row " << y;
}

TEST(Blur, PackedSumsMatchPerChannelVersion) {
    // Saturated and noisy frames: every channel near 255 shows whether a packed sum ever
    // carries into its neighbour.
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 3; ++round) {
        frame f(64000);
        for (uint32_t& p : f) p = round == 0 ? 0xFFFFFFFFu : round == 1 ? (next() | 0xF0F0F0u) : next();
        frame expected = f;
        blur(f.data());
        reference_blur(expected.data());
        ASSERT_EQ(f, expected) << "round " << round;
    }
}

}  // namespace
