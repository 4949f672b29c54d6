// The zoom segment (four and eight pixels at a time) and the blur against their plain
// loops, bit for bit: random pictures,
// lights at every level, coordinates that wrap, segment widths that are not a multiple of
// four, whole frames at many frame values, and random frames with junk in bits 24..31.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "effects/blur.h"
#include "effects/zoom.h"

namespace {

class ZoomKernel : public ::testing::Test {
protected:
    void SetUp() override {
        zoom_setup();
        for (auto& w : image) w = rng();  // bits 24..31 included
        picture = std::make_unique<zoom_picture>(image.data());
    }
    void TearDown() override {
        zoom_free();
    }
    std::mt19937 rng{7};
    std::vector<uint32_t> image = std::vector<uint32_t>(65536);
    std::unique_ptr<zoom_picture> picture;
};

TEST_F(ZoomKernel, SegmentsMatchTheTables) {
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> light(0, 0xFFFFFF);
    std::uniform_int_distribution<int32_t> row(0, 199);
    std::uniform_int_distribution<int32_t> column(0, 280);
    for (int n = 0; n < 6000; ++n) {
        // Both kernels, the eight-pixel one where the processor has it.
        const bool wide = zoom_wide_segments(n % 2 == 0);
        const int32_t width = n / 2 % 3 == 0 ? 40 : 1 + n / 2 % 41;
        const int32_t xs = column(rng), y = row(rng);
        int32_t start[5], end[5];
        for (int k = 0; k < 5; ++k) {
            // Lights as the frame makes them, or anything; coordinates anywhere.
            start[k] = k < 3 && n / 2 % 2 ? light(rng) : any(rng);
            end[k] = k < 3 && n / 2 % 2 ? light(rng) : any(rng);
        }
        std::vector<uint32_t> want(64000, 0x12345678), got(64000, 0x12345678);
        zoom_segment_plain(*picture, want.data(), y, xs, xs + width, start, end);
        zoom_segment(*picture, got.data(), y, xs, xs + width, start, end);
        ASSERT_EQ(got, want) << "segment " << n << " width " << width << (wide ? " (eight at a time)" : "");
    }
}

// Every picture position read where its coordinates name it, by the plain loop and both
// kernels: rows and columns at the ends, around the 16-word gap after each row and in the
// middle; the coordinates' fractions and the bits above the picture's 256 ignored. Each
// segment holds its coordinates, so each of its pixels shows the one colour read.
TEST_F(ZoomKernel, EveryKernelReadsThePositionItsCoordinatesName) {
    std::vector<uint32_t> numbered(65536);
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t u = 0; u < 256; ++u) numbered[v * 256 + u] = (u & 0xF8) << 16 | (v & 0xFC) << 8 | (u ^ v) << 3;
    const zoom_picture laid_out(numbered.data());
    for (int32_t v = 0; v < 256; ++v)
        for (int32_t u = 0; u < 256; ++u) ASSERT_EQ(laid_out.at(u, v), numbered[static_cast<size_t>(v * 256 + u)]);
    const int32_t places[] = {0, 1, 15, 16, 17, 127, 128, 239, 240, 254, 255};
    for (const int32_t v : places)
        for (const int32_t u : places)
            for (const int32_t high : {0, 1, -1}) {
                const uint32_t want = numbered[static_cast<size_t>(v * 256 + u)] & 0xF8FCF8u;
                const int32_t at[5] = {0, 0, 0, (high * 256 + u) * 65536 + 0x7FFF, (v - high * 256) * 65536 + 0xABCD};
                for (const int kind : {0, 1, 2}) {
                    std::vector<uint32_t> got(64000, 0);
                    if (kind == 0) zoom_segment_plain(laid_out, got.data(), 50, 3, 43, at, at);
                    else if (zoom_wide_segments(kind == 2) == (kind == 2))
                        zoom_segment(laid_out, got.data(), 50, 3, 43, at, at);
                    else continue;  // no eight-pixel kernel on this processor
                    for (int32_t x = 3; x < 43; ++x)
                        ASSERT_EQ(got[static_cast<size_t>(50 * 320 + x)], want)
                            << "u " << u << " v " << v << " pixel " << x << " kind " << kind;
                }
            }
}

TEST_F(ZoomKernel, FramesMatchAFrameOfPlainSegments) {
    for (const bool allowed : {false, true}) {
        const bool wide = zoom_wide_segments(allowed);
        // Every count of lights (and counts past both ends): each light adds its own
        // channels, and where lights overlap the sums are capped.
        for (const int32_t lights : {-1, 0, 1, 2, 3, 4, 5, 6}) {
            for (const int32_t t : {0, 1, 255, 1000, -77, 123456, INT32_MAX}) {
                std::vector<uint32_t> want(64000, 7), got(64000, 7);
                zoom_frame(*picture, got.data(), t, lights);
                const zoom_view view = zoom_view_at(t);
                for (int32_t y = 40; y <= 159; ++y)
                    for (int32_t x = 0; x < 320; x += 40) {
                        int32_t start[5], end[5];
                        zoom_point(view, lights, x, y, start);
                        zoom_point(view, lights, x + 40, y, end);
                        zoom_segment_plain(*picture, want.data(), y, x, x + 40, start, end);
                    }
                ASSERT_EQ(got, want) << "t " << t << " lights " << lights << (wide ? " (eight at a time)" : "");
            }
        }
    }
}

TEST(BlurKernel, MatchesThePlainPass) {
    std::mt19937 rng(3);
    for (int kind = 0; kind < 4; ++kind) {
        std::vector<uint32_t> f(64000);
        for (auto& w : f) {
            switch (kind) {
            case 0: w = rng(); break;                                   // anything
            case 1: w = 0xFFFFFFFFu; break;                             // all saturated
            case 2: w = rng() % 7 == 0 ? 0x00FFFFFF : 0; break;         // sparse white
            default: w = (rng() & 0xFF000000u) | (rng() % 2 ? 0x00FFFFFF : 0x00FEFEFE); break;
            }
        }
        std::vector<uint32_t> want = f;
        blur_plain(want.data());
        // Both kernels, the 256-bit one where the processor has it.
        for (const bool allowed : {false, true}) {
            const bool wide = blur_wide_groups(allowed);
            std::vector<uint32_t> got = f;
            blur(got.data());
            ASSERT_EQ(got, want) << "kind " << kind << (wide ? " (256-bit)" : "");
        }
        blur_wide_groups(true);
    }
}

// A frame drawn in some rows only, blurred over the rows it can change: the whole pass's
// result, and every word outside the rows it reports zero. The drawn rows are white at
// their edges (the longest smear) or noise, at the frame's top and bottom edges too.
TEST(BlurKernel, WithinDrawnRowsMatchesTheWholePass) {
    std::mt19937 rng(11);
    struct rows_case {
        int32_t first, last;
    };
    const rows_case cases[] = {{40, 159}, {0, 0}, {0, 30}, {1, 1}, {100, 100}, {170, 199}, {199, 199}, {0, 199}};
    for (const rows_case c : cases) {
        for (const bool white : {true, false}) {
            std::vector<uint32_t> f(64000, 0);
            for (int32_t y = c.first; y <= c.last; ++y)
                for (int32_t x = 0; x < 320; ++x) f[y * 320 + x] = white ? 0x00FFFFFF : rng() & 0x00FFFFFF;
            for (const bool allowed : {false, true}) {
                const bool wide = blur_wide_groups(allowed);
                std::vector<uint32_t> want = f, got = f;
                blur_plain(want.data());
                const frame_rows changed = blur_within(got.data(), c.first, c.last);
                ASSERT_EQ(got, want) << "rows " << c.first << ".." << c.last << (white ? " white" : " noise")
                                     << (wide ? " (256-bit)" : "");
                for (int32_t i = 0; i < 64000; ++i)
                    if (i / 320 < changed.first || i / 320 >= changed.end) {
                        ASSERT_EQ(got[i], 0u) << "word " << i;
                    }
            }
        }
    }
    blur_wide_groups(true);
    std::vector<uint32_t> f(64000, 0);
    const frame_rows none = blur_within(f.data(), 50, 49);
    EXPECT_EQ(none.end - none.first, 0);
}

}  // namespace
