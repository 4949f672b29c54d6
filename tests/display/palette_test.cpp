// The start-up palette, palette entry output, nearest-colour matching, the inverse table
// (the fast build against the plain search) and the 5-6-5 reduction.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "display/palette.h"
#include "display/random.h"
#include "display/vga.h"
#include "platform/headless.h"

namespace {

class Palette : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        random_reset();
    }
    void TearDown() override { headless::reset(); }
};

TEST_F(Palette, GeneratorFollowsItsRecurrence) {
    uint32_t s = 1;
    for (int i = 0; i < 5; ++i) {
        s = s * 1103515245u + 12345u;
        EXPECT_EQ(random_next(), static_cast<int32_t>((s >> 16) & 0x7FFF));
    }
    EXPECT_EQ(random_state(), s);
    random_reset();
    EXPECT_EQ(random_state(), 1u);
}

TEST_F(Palette, StartUpPaletteEntriesAndDrawCount) {
    vga v;
    v.open(320, 200);
    struct {
        int index, r, g, b;
    } const cases[] = {{0, 0, 0, 0}, {1, 119, 159, 207}, {2, 94, 66, 240}, {255, 222, 84, 219}};
    for (auto c : cases) {
        EXPECT_EQ(v.palette()[c.index][0], c.r) << c.index;
        EXPECT_EQ(v.palette()[c.index][1], c.g) << c.index;
        EXPECT_EQ(v.palette()[c.index][2], c.b) << c.index;
    }
    uint32_t s = 1;
    for (int i = 0; i < 1530; ++i) s = s * 1103515245u + 12345u;
    EXPECT_EQ(random_state(), s);
    // The hardware got the same palette in its 6-bit scale.
    EXPECT_EQ(headless::ports().dac(1, 0), 119 / 4);
    EXPECT_EQ(headless::ports().dac(255, 2), 219 / 4);
}

TEST_F(Palette, SetColourStoresUnclampedAndWritesClampedSixBits) {
    struct {
        int32_t r, g, b;
        uint8_t out_r, out_g, out_b;
    } const cases[] = {
        {255, 256, -3, 63, 63, 0},
        {-5, 3, 4, 0, 0, 1},  // -5 / 4 truncates to -1, then clamps to 0
        {1000000, 7, 252, 63, 1, 63},
    };
    vga v;
    for (auto c : cases) {
        headless::clear_port_log();
        v.set_colour(5, c.r, c.g, c.b);
        EXPECT_EQ(v.palette()[5][0], c.r);
        EXPECT_EQ(v.palette()[5][1], c.g);
        EXPECT_EQ(v.palette()[5][2], c.b);
        const std::vector<headless::port_write> expected = {
            {0x3C8, 5}, {0x3C9, c.out_r}, {0x3C9, c.out_g}, {0x3C9, c.out_b}};
        EXPECT_EQ(headless::port_log(), expected) << c.r;
    }
}

// A palette in which every entry is far from everything tested, so single entries decide.
class Nearest : public Palette {
protected:
    void SetUp() override {
        Palette::SetUp();
        for (int32_t i = 0; i < 256; ++i) v.set_colour(i, 600, 600, 600);
    }
    vga v;
};

TEST_F(Nearest, TiesGoToTheLowerIndex) {
    v.set_colour(7, 10, 0, 0);  // distance 100 + 0 + 0 from (0, 0, 0)
    v.set_colour(3, 0, 10, 0);  // distance 0 + 100 + 0
    EXPECT_EQ(v.nearest_colour(0, 0, 0), 3);
    v.set_colour(3, 0, 11, 0);
    EXPECT_EQ(v.nearest_colour(0, 0, 0), 7);
}

TEST_F(Nearest, OnlyDistancesBelowTheStartValueCount) {
    // 1024^2 = 0x100000 exactly: not strictly nearer than the start value.
    for (int32_t i = 0; i < 256; ++i) v.set_colour(i, 1024, 0, 0);
    v.set_colour(0, 5000, 0, 0);
    EXPECT_EQ(v.nearest_colour(0, 0, 0), 0);
    v.set_colour(9, 1023, 0, 0);
    EXPECT_EQ(v.nearest_colour(0, 0, 0), 9);
}

TEST_F(Nearest, DistancesWrapInThirtyTwoBits) {
    // 65536^2 wraps to 0: with unclamped components such an entry matches exactly.
    v.set_colour(200, 65536, 0, 0);
    EXPECT_EQ(v.nearest_colour(0, 0, 0), 200);
    // Extreme components must not trap either.
    v.set_colour(201, INT32_MIN, INT32_MAX, 600);
    EXPECT_GE(v.nearest_colour(INT32_MAX, INT32_MIN, 0), 0);
}

TEST_F(Palette, InverseTableOfTheStartUpPaletteIsTheNearestColourOfEachCell) {
    vga v;
    v.open(320, 200);
    EXPECT_EQ(v.inverse()[0], 0);
    auto plain = std::make_unique<uint8_t[]>(65536);
    build_inverse_plain(v.palette(), plain.get());
    for (int c = 0; c < 65536; ++c) ASSERT_EQ(v.inverse()[c], plain[c]) << c;
    // Cells are represented by their lowest colour.
    EXPECT_EQ(v.inverse()[reduce565(0x00FFFFFF)], v.nearest_colour(248, 252, 248));
    EXPECT_EQ(v.inverse()[(3 << 11) | (5 << 5) | 7], v.nearest_colour(24, 20, 56));
}

// The fast build against the plain search over palettes that stress the pruning: random,
// clustered in a few colours (many exact ties), a few entries only, grey ramps, ties on
// both sides of a cell's red, and palettes with components out of range (the fallback).
TEST(InverseTable, FastBuildEqualsPlainSearch) {
    std::mt19937 rng(1234);
    auto fill = [&](palette_entries& p, int kind) {
        std::uniform_int_distribution<int> any(0, 255);
        for (int i = 0; i < 256; ++i) {
            switch (kind) {
            case 0:
                for (int k = 0; k < 3; ++k) p[i][k] = any(rng);
                break;
            case 1: {  // eight colours repeated, in random order
                int c = any(rng) % 8;
                p[i][0] = c * 30, p[i][1] = 255 - c * 20, p[i][2] = (c * 77) % 256;
                break;
            }
            case 2:  // grey ramp with duplicates
                p[i][0] = p[i][1] = p[i][2] = (i / 3) * 3;
                break;
            case 3:  // all entries equal but three
                p[i][0] = 128, p[i][1] = 128, p[i][2] = 128;
                if (i == 17) p[i][0] = 0;
                if (i == 90) p[i][1] = 255;
                if (i == 250) p[i][2] = 3;
                break;
            case 4:  // symmetric pairs around cell colours: equal distances, distinct entries
                p[i][0] = (i % 32) * 8 + ((i & 32) ? 4 : -4);
                p[i][1] = (i % 2) ? 100 : 108, p[i][2] = 64;
                if (p[i][0] < 0) p[i][0] = 0;
                break;
            case 5:  // one cell with an exact tie across its red, the lower index below it
                p[i][0] = p[i][1] = p[i][2] = 255;
                if (i == 10) p[i][0] = 100, p[i][1] = p[i][2] = 0;
                if (i == 20) p[i][0] = 108, p[i][1] = p[i][2] = 0;
                break;
            default:  // out of range: the fast build must fall back
                for (int k = 0; k < 3; ++k) p[i][k] = any(rng) * 300 - 20000;
                break;
            }
        }
    };
    auto fast = std::make_unique<uint8_t[]>(65536);
    auto plain = std::make_unique<uint8_t[]>(65536);
    for (int kind = 0; kind < 7; ++kind)
        for (int round = 0; round < (kind == 0 ? 3 : 1); ++round) {
            palette_entries p;
            fill(p, kind);
            build_inverse(p, fast.get());
            build_inverse_plain(p, plain.get());
            for (int c = 0; c < 65536; ++c)
                ASSERT_EQ(fast[c], plain[c]) << "kind " << kind << " round " << round << " cell " << c;
        }
}

TEST(Reduce565, KeepsTheTopBitsOfEachChannel) {
    struct {
        uint32_t pixel, expected;
    } const cases[] = {
        {0x00FFFFFF, 0xFFFF},
        {0x00080400, (1u << 11) | (1u << 5)},
        {0x00070307, 0},
        {0xFF000000, 0},
        {0x12345678, ((0x34u >> 3) << 11) | ((0x56u >> 2) << 5) | (0x78u >> 3)},
    };
    for (auto c : cases) EXPECT_EQ(reduce565(c.pixel), c.expected) << std::hex << c.pixel;
}

}  // namespace
