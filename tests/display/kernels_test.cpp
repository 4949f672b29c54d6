// The display's vector and reciprocal kernels against their plain loops, bit for bit:
// random frames with junk in bits 24..31, both blend tables, the fused passes over a layer
// within a range, and triangles with wrap-around corners, corners on and past the
// viewport's edges and every shade level.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "display/passes.h"
#include "display/random.h"
#include "display/reference.h"
#include "display/vga.h"
#include "platform/headless.h"
#include "platform/video.h"

namespace {

constexpr int pixels = 64000;

// Displays whose status word the tests may preset.
struct preset_vga : vga {
    using display::status_;
};
struct preset_plain_vga : plain_vga {
    using display::status_;
};

// Two opened displays with the same palette: one runs the kernel, the other the plain loop.
class Kernels : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        headless::set_recording(false);
        random_reset();
        fast.open(320, 200);
        random_reset();
        plain.open(320, 200);
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                sum[a * 256 + b] = static_cast<uint8_t>(std::min(a + b, 255));
                average[a * 256 + b] = static_cast<uint8_t>((a + b) / 2);
            }
    }
    void TearDown() override { headless::reset(); }

    // Random words, many with bits 24..31 set; some runs of black, white and saturated
    // channels so that the saturation and rounding edges all occur.
    std::vector<uint32_t> random_frame() {
        std::vector<uint32_t> f(65536);
        for (auto& w : f) {
            switch (rng() % 6) {
            case 0: w = 0; break;
            case 1: w = 0x00FFFFFF | (rng() & 0xFF000000u); break;
            case 2: w = rng() & 0x01010101u; break;
            default: w = rng(); break;
            }
        }
        return f;
    }
    void load_buffers(const std::vector<uint32_t>& f) {
        std::copy(f.begin(), f.end(), fast.buffer());
        std::copy(f.begin(), f.end(), plain.buffer());
    }
    // Shows the plain display and keeps its frame bytes.
    std::vector<uint8_t> shown(vga& d, bool plain_loop) {
        if (plain_loop) show_plain(d);
        else d.show();
        const uint8_t* frame = platform::frame_memory();
        return std::vector<uint8_t>(frame, frame + pixels);
    }
    void expect_same_buffers() {
        for (int i = 0; i < 65536; ++i) ASSERT_EQ(fast.buffer()[i], plain.buffer()[i]) << "pixel " << i;
    }

    std::mt19937 rng{99};
    preset_vga fast;
    preset_plain_vga plain;
    uint8_t sum[65536];
    uint8_t average[65536];
};

TEST_F(Kernels, ShowMatchesThePlainLoop) {
    for (int round = 0; round < 3; ++round) {
        load_buffers(random_frame());
        const auto want = shown(plain, true);
        const auto got = shown(fast, false);
        ASSERT_EQ(got, want);
        expect_same_buffers();  // cleared, and the words past the frame untouched
    }
}

TEST_F(Kernels, BlendRulesMatchTheirTables) {
    struct rule_case {
        const uint8_t* table;
        blend_rule rule;
    };
    for (const rule_case c : {rule_case{sum, blend_rule::sum}, rule_case{average, blend_rule::average}}) {
        const auto image = random_frame();
        load_buffers(random_frame());
        plain.blend(image.data(), c.table);
        blend_by_rule(fast, image.data(), c.table, c.rule);
        expect_same_buffers();
    }
}

// A table with no rule the vectors know (neither sum nor average, and not symmetric, so
// that image and buffer swapped show): every channel of every frame pixel is looked up
// in it, entry [image channel][buffer channel], bits 24..31 cleared, and the words past
// the frame are left alone.
TEST_F(Kernels, AnyRuleLooksEachChannelUpInTheTable) {
    std::vector<uint8_t> table(65536);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) table[a * 256 + b] = static_cast<uint8_t>((a * 7 + b * 3 + (a & b)) ^ 0x5A);
    const auto image = random_frame();
    const auto before = random_frame();
    load_buffers(before);
    blend_by_rule(fast, image.data(), table.data(), blend_rule::any);
    for (int i = 0; i < 65536; ++i) {
        uint32_t want = before[i];
        if (i < pixels) {
            want = 0;
            for (int shift : {16, 8, 0})
                want |= uint32_t{table[((image[i] >> shift) & 0xFF) * 256 + ((before[i] >> shift) & 0xFF)]} << shift;
        }
        ASSERT_EQ(fast.buffer()[i], want) << "pixel " << i;
    }
}

// A layer that is zero outside [first, end), as the floating words are, passed over
// by the forms that read only that range: the same frame and buffer as the full passes.
TEST_F(Kernels, LayerWithinARangeMatchesTheFullPasses) {
    struct range_case {
        int32_t first, end;
    };
    const range_case cases[] = {{0, 0},         {5000, 5000},  {30000, 100},  {0, 64000},   {0, 13},
                                {63990, 64000}, {12345, 23457}, {8, 16},      {-50, 70},    {63000, 70000}};
    for (const range_case c : cases) {
        auto layer = random_frame();
        for (int i = 0; i < 65536; ++i)
            if (i < c.first || i >= c.end || i >= pixels) layer[i] = 0;
        const auto under = random_frame();

        // Added within the range, then blurred or shown: show ignores bits 24..31, which
        // is all the range form may leave different outside the range.
        load_buffers(random_frame());
        plain.blend(layer.data(), sum);
        add_within(fast, layer.data(), c.first, c.end);
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(fast.buffer()[i] & 0x00FFFFFFu, plain.buffer()[i] & 0x00FFFFFFu) << c.first << " pixel " << i;
        ASSERT_EQ(shown(fast, false), shown(plain, true));

        load_buffers(random_frame());
        plain.blend(layer.data(), sum);
        const auto want = shown(plain, true);
        add_and_show_within(fast, layer.data(), c.first, c.end);
        const uint8_t* frame = platform::frame_memory();
        ASSERT_EQ(std::vector<uint8_t>(frame, frame + pixels), want) << c.first;
        expect_same_buffers();

        // Over a buffer drawn within a range of words only (zero elsewhere): before, after,
        // across and around the layer's range, empty, unaligned and past the frame's ends.
        const range_case drawn_cases[] = {{12800, 51200}, {0, 0}, {0, 64000}, {-8, 70000}, {c.first, c.end},
                                          {c.end, c.end + 9000}, {30003, 30021}, {c.first + 5, c.first + 3}};
        for (const range_case d : drawn_cases) {
            auto partly = random_frame();
            for (int i = 0; i < pixels; ++i)
                if (i < d.first || i >= d.end) partly[static_cast<size_t>(i)] = 0;
            load_buffers(partly);
            plain.blend(layer.data(), sum);
            const auto want_drawn = shown(plain, true);
            add_and_show_within(fast, layer.data(), c.first, c.end, d.first, d.end);
            frame = platform::frame_memory();
            ASSERT_EQ(std::vector<uint8_t>(frame, frame + pixels), want_drawn) << c.first << " drawn " << d.first;
            expect_same_buffers();
            // The same with the layer cleared as it is read: the same frame, and a layer
            // all zero after it.
            std::copy(partly.begin(), partly.end(), fast.buffer());
            auto cleared = layer;
            add_show_and_clear_within(fast, cleared.data(), c.first, c.end, d.first, d.end);
            frame = platform::frame_memory();
            ASSERT_EQ(std::vector<uint8_t>(frame, frame + pixels), want_drawn) << c.first << " cleared, drawn " << d.first;
            ASSERT_EQ(cleared, std::vector<uint32_t>(65536, 0)) << c.first << " drawn " << d.first;
            expect_same_buffers();
        }

        load_buffers(std::vector<uint32_t>(65536, 0));
        plain.blend(under.data(), sum);
        plain.blend(layer.data(), sum);
        const auto want_layers = shown(plain, true);
        const int presented = headless::frames_presented();
        show_layers_within(fast, under.data(), layer.data(), c.first, c.end);
        EXPECT_EQ(headless::frames_presented(), presented + 1);
        frame = platform::frame_memory();
        ASSERT_EQ(std::vector<uint8_t>(frame, frame + pixels), want_layers) << c.first;
        expect_same_buffers();

        // An `under` drawn within a range of words only.
        for (const range_case d : drawn_cases) {
            auto partly = under;
            for (int i = 0; i < pixels; ++i)
                if (i < d.first || i >= d.end) partly[static_cast<size_t>(i)] = 0;
            load_buffers(std::vector<uint32_t>(65536, 0));
            plain.blend(partly.data(), sum);
            plain.blend(layer.data(), sum);
            const auto want_drawn = shown(plain, true);
            show_layers_within(fast, partly.data(), layer.data(), c.first, c.end, d.first, d.end);
            frame = platform::frame_memory();
            ASSERT_EQ(std::vector<uint8_t>(frame, frame + pixels), want_drawn) << c.first << " drawn " << d.first;
            expect_same_buffers();
        }
    }
}

// Texels and shades chosen so that every level of the shade table shows in the pixels.
class TriangleKernel : public Kernels {
protected:
    void SetUp() override {
        Kernels::SetUp();
        tex = std::make_unique<texture>();
        for (int i = 0; i < 65536; ++i) tex->texels[i] = static_cast<uint8_t>(rng());
        for (uint32_t level = 0; level < 256; ++level)
            for (uint32_t c = 0; c < 256; ++c) tex->shade[level * 256 + c] = (level << 16) | (c << 8) | (level ^ c);
    }

    // Both displays draw the same triangle; buffers, records and status must agree.
    void draw_both(const vertex (&corners)[3], int32_t s0, int32_t s1, int32_t s2) {
        vertex a[3] = {corners[0], corners[1], corners[2]};
        vertex b[3] = {corners[0], corners[1], corners[2]};
        plain.triangle(a, tex.get(), s0, s1, s2);
        fast.triangle(b, tex.get(), s0, s1, s2);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(std::memcmp(&a[k], &b[k], sizeof(vertex)), 0) << "record " << k;
        }
        ASSERT_EQ(fast.status(), plain.status());
    }

    static vertex corner(int32_t sx, int32_t sy, int32_t u, int32_t v) {
        vertex r;
        r.sx = sx;
        r.sy = sy;
        r.u = u;
        r.v = v;
        return r;
    }

    std::unique_ptr<texture> tex;
};

TEST_F(TriangleKernel, RandomTrianglesMatchThePlainDivisions) {
    load_buffers(std::vector<uint32_t>(65536, 0));
    struct range {
        int32_t lo, hi;
    };
    // On screen, around the viewport's edges, far outside (wide spans and tall edges, past
    // the reciprocal table) and at the ends of the 32-bit range (wrap-around).
    const range ranges[] = {{-20, 340}, {-2000, 2000}, {-400000, 400000}, {INT32_MIN, INT32_MAX}};
    for (const bool banded : {false, true}) {
        if (banded) {
            fast.viewport(0, 40, 319, 159);
            plain.viewport(0, 40, 319, 159);
        }
        for (const range r : ranges) {
            std::uniform_int_distribution<int32_t> pos(r.lo, r.hi);
            std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
            std::uniform_int_distribution<int32_t> level(0, 0xFFFFFF);
            for (int n = 0; n < 400; ++n) {
                const vertex c[3] = {corner(pos(rng), pos(rng), any(rng), any(rng)),
                                     corner(pos(rng), pos(rng), any(rng), any(rng)),
                                     corner(pos(rng), pos(rng), any(rng), any(rng))};
                const bool any_shade = n % 4 == 0;
                draw_both(c, any_shade ? any(rng) : level(rng), any_shade ? any(rng) : level(rng),
                          level(rng));
            }
            expect_same_buffers();
        }
    }
}

TEST_F(TriangleKernel, EdgeOfViewportAndEveryShadeLevel) {
    load_buffers(std::vector<uint32_t>(65536, 0));
    fast.viewport(0, 40, 319, 159);
    plain.viewport(0, 40, 319, 159);
    // Long thin triangles along each edge of the viewport and one across all of it, with
    // the shade running over every level from 0 to 255.
    const vertex shapes[][3] = {
        {corner(0, 40, 0, 0), corner(0, 159, 0, 255 << 16), corner(319, 40, 255 << 16, 0)},
        {corner(319, 159, 0, 0), corner(319, 40, 3 << 16, 9 << 16), corner(0, 159, 77 << 16, 1 << 16)},
        {corner(-1, 39, 0, 0), corner(-1, 160, -5 << 16, 300 << 16), corner(320, 100, 600 << 16, 0)},
        {corner(-300, 100, 0, 0), corner(160, -300, 1000 << 16, 0), corner(620, 500, 0, 1000 << 16)},
        {corner(10, 50, 0, 0), corner(20, 50, 10 << 16, 0), corner(10, 60, 0, 10 << 16)},
    };
    for (const auto& s : shapes) {
        draw_both(s, 0, 0xFFFFFF, 0x800000);
        draw_both(s, 0xFFFFFF, 0, 0x10000);
        draw_both(s, -1, 0x1000000, 0x7FFFFFFF);
    }
    expect_same_buffers();
}

}  // namespace
