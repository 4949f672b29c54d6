// The triangle rasteriser and the span filler: rejection, sorting and clamping of the
// caller's records, the flat-top rule, half-open rows, span stepping and clipping, and a
// fuzz of extreme corners that must never write outside the clip rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <random>
#include <vector>

#include "display/random.h"
#include "display/reference.h"
#include "display/vga.h"
#include "platform/headless.h"

namespace {

// Pixels carry the marker bit, the shade level in bits 8..15 and the texel in bits 0..7.
constexpr uint32_t marker = 0x80000000u;

uint32_t level_of(uint32_t p) { return (p >> 8) & 0xFF; }
uint32_t texel_of(uint32_t p) { return p & 0xFF; }

struct corner {
    int32_t sx, sy, u = 0, v = 0, shade = 0;
};

class Raster : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        random_reset();
        d.open(320, 200);
        tex = std::make_unique<texture>();
        for (uint32_t level = 0; level < 256; ++level)
            for (uint32_t c = 0; c < 256; ++c) tex->shade[level * 256 + c] = marker | (level << 8) | c;
        texels_by_column();
    }
    void TearDown() override { headless::reset(); }

    void texels_by_column() {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) tex->texels[y * 256 + x] = static_cast<uint8_t>(x);
    }
    void texels_by_row() {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) tex->texels[y * 256 + x] = static_cast<uint8_t>(y);
    }

    static std::array<vertex, 3> records(const std::array<corner, 3>& c) {
        std::array<vertex, 3> r;
        for (int i = 0; i < 3; ++i) {
            r[i].sx = c[i].sx;
            r[i].sy = c[i].sy;
            r[i].u = c[i].u;
            r[i].v = c[i].v;
            r[i].tag = 100 + i;
        }
        return r;
    }

    void draw(std::array<vertex, 3>& r, const std::array<corner, 3>& c) {
        d.triangle(r.data(), tex.get(), c[0].shade, c[1].shade, c[2].shade);
    }

    uint32_t at(int x, int y) const { return d.buffer()[y * 320 + x]; }
    bool blank() const {
        return std::all_of(d.buffer(), d.buffer() + 65536, [](uint32_t p) { return p == 0; });
    }

    // A display whose status word the tests may preset, to see whether a triangle sets it.
    struct preset_vga : vga {
        using display::status_;
    } d;
    std::unique_ptr<texture> tex;
};

bool same(const vertex& a, const vertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v && a.sx == b.sx &&
           a.sy == b.sy && a.tag == b.tag;
}

TEST_F(Raster, TrivialRejectionLeavesEverythingUntouched) {
    d.viewport(0, 40, 319, 159);
    const std::array<corner, 3> cases[] = {
        {{{-1, 50}, {-5, 60}, {-100, 100}}},      // left of x0
        {{{319, 50}, {400, 60}, {319, 100}}},     // on or right of x1
        {{{10, 39}, {100, 0}, {50, -1000}}},      // above y0
        {{{10, 159}, {100, 200}, {50, 159}}},     // on or below y1
        {{{INT_MIN, 50}, {INT_MIN, 60}, {-1, 10}}},
    };
    for (const auto& c : cases) {
        auto r = records(c);
        const auto before = r;
        d.status_ = 7;
        draw(r, c);
        EXPECT_EQ(d.status(), 7) << c[0].sx << "," << c[0].sy;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(r[i], before[i])) << c[0].sx << "," << c[0].sy;
        EXPECT_TRUE(blank());
    }
}

TEST_F(Raster, AllCornersOnOneRowDrawNothing) {
    std::array<corner, 3> c = {{{0, 10}, {50, 10}, {100, 10}}};
    auto r = records(c);
    d.status_ = 7;
    draw(r, c);
    EXPECT_EQ(d.status(), 1);
    EXPECT_EQ(r[0].sy, 9);  // the flat-top rule moved A up one row
    EXPECT_EQ(r[1].sy, 10);
    EXPECT_EQ(r[2].sy, 10);
    EXPECT_TRUE(blank());
}

TEST_F(Raster, FlatTopTriangleFillsHalfOpenRows) {
    std::array<corner, 3> c = {{{10, 50}, {20, 50}, {10, 60}}};
    auto r = records(c);
    draw(r, c);
    EXPECT_EQ(r[0].sy, 49);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = y >= 50 && y <= 59 && x >= 10 && x <= 20 - (y - 50);
            ASSERT_EQ(at(x, y) != 0, inside) << x << "," << y;
        }
}

TEST_F(Raster, RecordsAreSortedByRowAndClamped) {
    d.viewport(0, 40, 319, 159);
    std::array<corner, 3> c = {{{10, 300}, {20, -50}, {30, 100}}};
    auto r = records(c);
    draw(r, c);
    EXPECT_EQ(d.status(), 1);
    const int tags[] = {101, 102, 100};
    const int sx[] = {20, 30, 10};
    const int sy[] = {40, 100, 159};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].tag, tags[i]);
        EXPECT_EQ(r[i].sx, sx[i]);
        EXPECT_EQ(r[i].sy, sy[i]);
    }
}

// Corner order must not matter when the rows differ: shades and texture coordinates
// travel with their records through the sort.
TEST_F(Raster, CornerOrderDoesNotChangeThePicture) {
    std::array<corner, 3> c = {{{30, 20, 5 << 16, 0, 10 << 16},
                                {250, 90, 200 << 16, 40 << 16, 250 << 16},
                                {100, 180, 60 << 16, 255 << 16, 0}}};
    auto r = records(c);
    draw(r, c);
    std::vector<uint32_t> reference(d.buffer(), d.buffer() + 64000);
    std::array<int, 3> order = {0, 1, 2};
    while (std::next_permutation(order.begin(), order.end())) {
        std::fill(d.buffer(), d.buffer() + 65536, 0u);
        std::array<corner, 3> p = {c[order[0]], c[order[1]], c[order[2]]};
        auto rp = records(p);
        draw(rp, p);
        ASSERT_TRUE(std::equal(reference.begin(), reference.end(), d.buffer()))
            << order[0] << order[1] << order[2];
    }
}

// A narrower viewport shows what the full one shows in its rows y0 .. y1 - 1 (the pre-step
// skips rows by whole steps, the span skips columns likewise) and nothing outside them.
// Columns x0 and x1 are the exceptions a span allows: one ending on x0 or starting on x1
// is dropped whole, so those two columns hold the full picture's pixel or nothing.
TEST_F(Raster, ClippingShowsThePartOfTheUnclippedTriangle) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int32_t> xs(-400, 720), ys(-300, 500), uv(-(1 << 26), 1 << 26),
        sh(0, 0xFFFFFF);
    std::vector<uint32_t> full(65536);
    for (int round = 0; round < 300; ++round) {
        std::array<corner, 3> c;
        for (auto& k : c) k = {xs(rng), ys(rng), uv(rng), uv(rng), sh(rng)};
        std::fill(d.buffer(), d.buffer() + 65536, 0u);
        d.viewport(0, 0, 319, 199);
        auto r = records(c);
        draw(r, c);
        std::copy(d.buffer(), d.buffer() + 65536, full.begin());

        std::fill(d.buffer(), d.buffer() + 65536, 0u);
        const int x0 = 37, y0 = 40, x1 = 281, y1 = 159;
        d.viewport(x0, y0, x1, y1);
        r = records(c);
        draw(r, c);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint32_t p = at(x, y), q = full[y * 320 + x];
                const bool rows_in = y >= y0 && y < y1;
                if (rows_in && x > x0 && x < x1)
                    ASSERT_EQ(p, q) << "round " << round << " at " << x << "," << y;
                else if (rows_in && (x == x0 || x == x1))
                    ASSERT_TRUE(p == q || p == 0) << "round " << round << " at " << x << "," << y;
                else
                    ASSERT_EQ(p, 0u) << "round " << round << " at " << x << "," << y;
            }
    }
}

TEST_F(Raster, SpanOfEqualEndsIsEmpty) {
    span(d, d.rows()[3], 5, 5, 0, 0, 10 << 16, 0, 0, 100 << 16, tex.get());
    span(d, d.rows()[3], 7, 5, 0, 0, 10 << 16, 0, 0, 100 << 16, tex.get());
    EXPECT_TRUE(blank());
}

TEST_F(Raster, SpanStepsBeforeEachPixel) {
    span(d, d.rows()[3], 5, 6, 0, 0, 10 << 16, 0, 0, 100 << 16, tex.get());
    EXPECT_EQ(at(4, 3), 0u);
    EXPECT_EQ(texel_of(at(5, 3)), 10u);  // u = ur
    EXPECT_EQ(level_of(at(5, 3)), 50u);  // sl + (sr - sl) / 2
    EXPECT_EQ(texel_of(at(6, 3)), 20u);  // one step beyond ur
    EXPECT_EQ(level_of(at(6, 3)), 100u);
    EXPECT_EQ(at(7, 3), 0u);

    texels_by_row();
    span(d, d.rows()[4], 5, 6, 0, 0, 0, 3 << 16, 0, 0, tex.get());
    EXPECT_EQ(texel_of(at(5, 4)), 3u);
    EXPECT_EQ(texel_of(at(6, 4)), 6u);
}

TEST_F(Raster, SpanShadeReachesTheRightEndOnTheLastPixel) {
    // n = 9: the shade divides by 10, so pixel xr shows sr; u divides by 9.
    span(d, d.rows()[0], 10, 19, 0, 0, 90 << 16, 0, 0, 200 << 16, tex.get());
    for (int i = 0; i <= 9; ++i) {
        EXPECT_EQ(level_of(at(10 + i, 0)), 20u * (i + 1)) << i;
        EXPECT_EQ(texel_of(at(10 + i, 0)), 10u * (i + 1)) << i;
    }
}

TEST_F(Raster, SpanIsClippedToTheViewportColumns) {
    // -10 .. 400: n = 410, one texel and one level per step; pixel 0 is 11 steps past.
    span(d, d.rows()[10], -10, 400, 0, 0, 410 << 16, 0, 0, 411 << 16, tex.get());
    EXPECT_EQ(texel_of(at(0, 10)), 11u);
    EXPECT_EQ(level_of(at(0, 10)), 11u);
    EXPECT_EQ(texel_of(at(319, 10)), 330u & 0xFF);
    EXPECT_EQ(at(319, 9), 0u);
    EXPECT_EQ(at(0, 11), 0u);
    for (int x = 0; x < 320; ++x) EXPECT_NE(at(x, 10), 0u) << x;

    std::fill(d.buffer(), d.buffer() + 65536, 0u);
    d.viewport(100, 0, 200, 199);
    span(d, d.rows()[10], 50, 300, 0, 0, 250 << 16, 0, 0, 0, tex.get());
    for (int x = 0; x < 320; ++x) EXPECT_EQ(at(x, 10) != 0, x >= 100 && x <= 200) << x;
    EXPECT_EQ(texel_of(at(100, 10)), 51u);

    // A span starting on x1 or ending on x0 draws nothing.
    std::fill(d.buffer(), d.buffer() + 65536, 0u);
    span(d, d.rows()[10], 200, 250, 0, 0, 0, 0, 0, 0, tex.get());
    span(d, d.rows()[10], 50, 100, 0, 0, 0, 0, 0, 0, tex.get());
    EXPECT_TRUE(blank());
    span(d, d.rows()[10], 50, 101, 0, 0, 0, 0, 0, 0, tex.get());
    for (int x = 0; x < 320; ++x) EXPECT_EQ(at(x, 10) != 0, x == 100 || x == 101) << x;
}

TEST_F(Raster, TexelAndLevelWrapAt256) {
    // u = -1 << 16 selects column 255; shade 0x1000000 selects level 0.
    span(d, d.rows()[0], 5, 6, -2 << 16, 0, -1 << 16, 0, 0x1000000, 0x1000000, tex.get());
    EXPECT_EQ(at(5, 0), marker | 255u);
    texels_by_row();
    span(d, d.rows()[1], 5, 6, 0, (-2 << 16) - 1, 0, -1 << 16, 0x7F0000, 0x7F0000, tex.get());
    EXPECT_EQ(at(5, 1), marker | (0x7Fu << 8) | 255u);
}

// Corners anywhere in the 32-bit range, a random viewport inside the frame, and every word
// of the buffer outside that viewport must keep its sentinel.
TEST_F(Raster, ExtremeCornersNeverWriteOutsideTheViewport) {
    constexpr uint32_t sentinel = 0x5EB71E15u;
    std::mt19937 rng(2024);
    const int32_t extremes[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 0, -1, 1,
                                INT_MIN / 2, INT_MAX / 2, 32767, -32768, 65536};
    auto value = [&](int32_t lo, int32_t hi) -> int32_t {
        switch (rng() % 5) {
        case 0: return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
        case 1: return std::uniform_int_distribution<int32_t>(-5000, 5000)(rng);
        case 2: return std::uniform_int_distribution<int32_t>(-(1 << 30), 1 << 30)(rng);
        case 3: return extremes[rng() % std::size(extremes)];
        default: return static_cast<int32_t>(rng());
        }
    };
    for (int batch = 0; batch < 40; ++batch) {
        std::fill(d.buffer(), d.buffer() + 65536, sentinel);
        int32_t x0 = rng() % 320, x1 = rng() % 320, y0 = rng() % 200, y1 = rng() % 200;
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        d.viewport(x0, y0, x1, y1);
        for (int i = 0; i < 40; ++i) {
            std::array<corner, 3> c;
            for (auto& k : c)
                k = {value(-100, 420), value(-100, 300), value(-1000, 1000), value(-1000, 1000),
                     value(0, 0xFFFFFF)};
            auto r = records(c);
            draw(r, c);
            span(d, d.rows()[y0], value(-100, 420), value(-100, 420), value(0, 0), value(0, 0),
                   value(0, 0), value(0, 0), value(0, 0), value(0, 0), tex.get());
        }
        for (int w = 0; w < 65536; ++w) {
            const int x = w % 320, y = w / 320;
            const bool inside = w < 64000 && x >= x0 && x <= x1 && y >= y0 && y <= y1;
            if (!inside) {
                ASSERT_EQ(d.buffer()[w], sentinel) << "batch " << batch << " word " << w;
            }
        }
    }
}

}  // namespace
