// The zoom background: its view at t = 0, the light sums, the tables seen through the
// drawn pixels, and which rows it writes.
#include "effects/zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "arith.h"

namespace {

using frame = std::vector<uint32_t>;

class Zoom : public ::testing::Test {
protected:
    void SetUp() override { zoom_setup(); }
    void TearDown() override { zoom_free(); }
};

TEST_F(Zoom, ViewAtTimeZero) {
    const zoom_view view = zoom_view_at(0);
    const int32_t xs[5] = {160, 160, 310, 310, 310};
    const int32_t ys[5] = {170, 170, 100, 100, 100};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(view.light_x[i], xs[i]) << i;
        EXPECT_EQ(view.light_y[i], ys[i]) << i;
    }
    EXPECT_EQ(view.z, 0.75f);
    EXPECT_EQ(view.c, 1.0);
    EXPECT_EQ(view.s, 0.0);

    // On row 100 every boundary has U = 310; V runs 220, 190, ..., -20.
    for (int32_t x = 0; x <= 320; x += 40) {
        int32_t v[5];
        zoom_point(view, 0, x, 100, v);
        EXPECT_EQ(v[3], 310 << 16) << x;
        EXPECT_EQ(v[4], static_cast<int32_t>(220 - (x * 3) / 4) * 65536) << x;
    }
    int32_t a[5], b[5];
    zoom_point(view, 0, 0, 100, a);
    zoom_point(view, 0, 40, 100, b);
    EXPECT_EQ(b[4], 190 << 16);
    EXPECT_EQ((b[3] - a[3]) / 40, 0);
    EXPECT_EQ((b[4] - a[4]) / 40, -49152);
}

TEST_F(Zoom, ViewFollowsTheFrameValue) {
    // The zoom factor is kept in single precision; light 4 is the view's centre.
    for (int32_t t : {1, 137, -500, 100000}) {
        const zoom_view view = zoom_view_at(t);
        EXPECT_EQ(view.z, static_cast<float>((std::sin(t / 65.3) + 1.5) * 0.5)) << t;
        EXPECT_EQ(view.light_x[4], static_cast<int32_t>(std::cos(t / 5.0) * 150.0 + 160.0)) << t;
        int32_t v[5];
        zoom_point(view, 0, 160, 100, v);
        EXPECT_EQ(v[3], static_cast<int32_t>(view.light_x[4] * 65536.0)) << t;
        EXPECT_EQ(v[4], static_cast<int32_t>(view.light_y[4] * 65536.0)) << t;
    }
}

TEST_F(Zoom, LightSums) {
    const zoom_view view = zoom_view_at(0);
    int32_t v[5];
    zoom_point(view, 0, 320, 100, v);
    EXPECT_EQ(v[0], 0) << "no lights yet";
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 0);

    // Lights 2, 3 and 4 stand at (310, 100): 255 - 100 / 16 = 249 each; lights 0 and 1
    // are out of reach.
    zoom_point(view, 5, 320, 100, v);
    EXPECT_EQ(v[0], 0xE97000);
    EXPECT_EQ(v[1], 0xE97000);
    EXPECT_EQ(v[2], 0xE97000);

    // Only the lights below the count: with 3, green has no light 4.
    zoom_point(view, 3, 320, 100, v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 0xE97000);

    // Lights 0 and 1 together on their own spot: grey 0.75 * 255 plus green 0.9375 * 255
    // passes 0xFFFFFF and is capped; red and blue get light 0 only.
    zoom_point(view, 2, 160, 170, v);
    EXPECT_EQ(v[0], 0xC000 * 255);
    EXPECT_EQ(v[1], 0xFFFFFF);
    EXPECT_EQ(v[2], 0xC000 * 255);
}

TEST_F(Zoom, WithoutLightsThePictureIsCutTo565) {
    frame image(65536);
    for (uint32_t i = 0; i < 65536; ++i) image[i] = (i * 2654435761u) & 0xFFFFFF;
    image[100 * 256 + 7] = 0xFFFFFF;
    frame target(64000, 0xDEADBEEFu);
    // A segment with fixed coordinates reads one picture pixel throughout.
    const int32_t start[5] = {0, 0, 0, 7 << 16, 100 << 16};
    zoom_segment(zoom_picture(image.data()), target.data(), 50, 0, 40, start, start);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(target[50 * 320 + x], 0x00F8FCF8u) << x;
    EXPECT_EQ(target[50 * 320 + 40], 0xDEADBEEFu);

    // Across a whole frame every pixel is its picture pixel with the low bits cut.
    zoom_frame(zoom_picture(image.data()), target.data(), 0, 0);
    for (int32_t y = 40; y < 160; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            const uint32_t p = target[y * 320 + x];
            ASSERT_EQ(p & 0xFF070307u, 0u) << x << "," << y;
        }
        // The last pixel of a row shows the end values exactly: u 310, v = -20 on row 100.
        if (y == 100) {
            EXPECT_EQ(target[y * 320 + 319], image[236 * 256 + 310 % 256] & 0xF8FCF8u);
        }
    }
}

TEST_F(Zoom, LightsAddWithSaturation) {
    frame image(65536, 0x00203040u);
    image[0] = 0x00F01008u;
    frame target(64000, 0);
    // Lights 200 red, 20.5 green, 255 blue on picture pixel (0, 0).
    const int32_t start[5] = {200 << 16, (20 << 16) | 0x8000, 255 << 16, 0, 0};
    zoom_segment(zoom_picture(image.data()), target.data(), 40, 80, 120, start, start);
    // red 0xF0 + 200 saturates; green 0x10 + 20 = 36 -> 36 & 0xFC; blue 8 + 255 saturates.
    EXPECT_EQ(target[40 * 320 + 80], 0x00F824F8u);
    EXPECT_EQ(target[40 * 320 + 119], 0x00F824F8u);
    EXPECT_EQ(target[40 * 320 + 79], 0u);
    EXPECT_EQ(target[40 * 320 + 120], 0u);
}

TEST_F(Zoom, SegmentStepsFirstAndWrapsCoordinates) {
    // Picture row v holds the value v, so each pixel shows which row it read.
    frame image(65536);
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t u = 0; u < 256; ++u) image[v * 256 + u] = v << 16 | u;
    frame target(64000, 0);
    // The first segment of row 100 at t = 0: v from 220 to 190, u 310 (column 54).
    const int32_t start[5] = {0, 0, 0, 310 << 16, 220 << 16};
    const int32_t end[5] = {0, 0, 0, 310 << 16, 190 << 16};
    zoom_segment(zoom_picture(image.data()), target.data(), 100, 0, 40, start, end);
    for (int x = 0; x < 40; ++x) {
        // v after x + 1 steps of -49152 (0.75 a pixel).
        const int32_t v = (220 << 16) - 49152 * (x + 1);
        const uint32_t row = (static_cast<uint32_t>(v) >> 16) & 0xFF;
        EXPECT_EQ(target[100 * 320 + x], (row & 0xF8) << 16 | (54 & 0xF8)) << x;
    }
    EXPECT_EQ(target[100 * 320 + 39] >> 16, 190u & 0xF8);

    // A coordinate below zero selects the picture's row from the other end.
    const int32_t low[5] = {0, 0, 0, 0, -20 << 16};
    zoom_segment(zoom_picture(image.data()), target.data(), 60, 0, 40, low, low);
    EXPECT_EQ(target[60 * 320 + 5], (236u & 0xF8) << 16);
}

TEST_F(Zoom, FrameEndsEachSegmentOnItsBoundaryValues) {
    // At t = 0 with all five lights, x = 320 on row 100 has each channel's light at
    // 0xE97000 (233); over a black picture the row's last pixel shows exactly that.
    frame image(65536, 0);
    frame target(64000, 0);
    zoom_frame(zoom_picture(image.data()), target.data(), 0, 5);
    EXPECT_EQ(target[100 * 320 + 319], 0x00E8E8E8u);
    // Every segment's last pixel matches the boundary values at its end.
    const zoom_view view = zoom_view_at(0);
    for (int32_t y : {40, 77, 159}) {
        for (int32_t xe = 40; xe <= 320; xe += 40) {
            int32_t v[5];
            zoom_point(view, 5, xe, y, v);
            const uint32_t expected = (fixed::byte(v[0]) & 0xF8) << 16 | (fixed::byte(v[1]) & 0xFC) << 8 |
                                      (fixed::byte(v[2]) & 0xF8);
            EXPECT_EQ(target[y * 320 + xe - 1], expected) << xe << "," << y;
        }
    }
}

TEST_F(Zoom, WritesRows40To159Only) {
    frame image(65536, 0x00808080u);
    for (int32_t t : {0, 1234}) {
        frame target(64000, 0xCAFEBABEu);
        zoom_frame(zoom_picture(image.data()), target.data(), t, 5);
        for (int i = 0; i < 64000; ++i) {
            const bool band = i >= 40 * 320 && i < 160 * 320;
            if (band) {
                ASSERT_EQ(target[i] >> 24, 0u) << i;
            } else {
                ASSERT_EQ(target[i], 0xCAFEBABEu) << i;
            }
        }
    }
}

TEST(ZoomLifecycle, FreeWithoutSetupAndTwice) {
    zoom_free();
    zoom_setup();
    zoom_setup();
    zoom_free();
    zoom_free();
}

}  // namespace
