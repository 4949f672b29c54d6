// Window geometry of the live back-end (no display needed), and the error exit when no
// window can be opened.
#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

#include "platform/sdl_backend.h"
#include "platform/video.h"

namespace {

using platform::sdl::layout_for;

TEST(window_layout, picture_is_4_to_3_inside_its_border_and_centred) {
    struct case_ {
        int w, h;
    } outputs[] = {{336, 256}, {1008, 768}, {1920, 1080}, {1280, 1024}, {800, 600}, {333, 1000}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(::testing::Message() << o.w << "x" << o.h);
        auto l = layout_for(o.w, o.h);
        // 320 x 200 shown at 4:3: each pixel 1.2 times as tall as wide (within rounding).
        EXPECT_NEAR(l.picture.w * 3.0, l.picture.h * 4.0, 8.0);
        // Fills the output in one direction, letterboxed evenly in the other.
        EXPECT_TRUE(l.border.w == o.w || l.border.h == o.h);
        EXPECT_LE(std::abs((o.w - l.border.w) - 2 * l.border.x), 1);
        EXPECT_LE(std::abs((o.h - l.border.h) - 2 * l.border.y), 1);
        // A border on every side, the same thickness on screen left/right and top/bottom.
        int left = l.picture.x - l.border.x;
        int right = l.border.x + l.border.w - (l.picture.x + l.picture.w);
        int top = l.picture.y - l.border.y;
        int bottom = l.border.y + l.border.h - (l.picture.y + l.picture.h);
        EXPECT_GT(left, 0);
        EXPECT_LE(std::abs(left - right), 1);
        EXPECT_LE(std::abs(top - bottom), 1);
        EXPECT_LE(std::abs(left - top), 1);
    }
    // The start-up window sizes are exact multiples: no letterbox, picture 960 x 720.
    auto l = layout_for(1008, 768);
    EXPECT_EQ(l.border.x, 0);
    EXPECT_EQ(l.border.y, 0);
    EXPECT_EQ(l.picture.x, 24);
    EXPECT_EQ(l.picture.w, 960);
    EXPECT_EQ(l.picture.h, 720);
    // Full HD: pillarboxed.
    l = layout_for(1920, 1080);
    EXPECT_EQ(l.border.h, 1080);
    EXPECT_GT(l.border.x, 0);
}

TEST(window_layout, empty_output_gives_empty_layout) {
    auto l = layout_for(0, 0);
    EXPECT_EQ(l.picture.w, 0);
    EXPECT_EQ(l.border.h, 0);
}

// A live window asked for with no display: the program ends with status 1 and SDL's
// reason, naming the X11 driver that could not start.
void expect_no_window_exit(const char* driver) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("XDG_RUNTIME_DIR");
            if (driver)
                setenv("SDL_VIDEODRIVER", driver, 1);
            else
                unsetenv("SDL_VIDEODRIVER");
            platform::set_video_mode(platform::mode_graphics);
        },
        ::testing::ExitedWithCode(1), "cannot open the window.*: .*x11");
}

TEST(window_death, no_display_with_the_driver_named_ends_with_sdl_reason_and_status_1) {
    expect_no_window_exit("x11");
}

// SDL's own choice must not settle for a driver that shows nothing (offscreen, dummy).
TEST(window_death, no_display_with_sdl_choosing_ends_with_sdl_reason_and_status_1) {
    if (access("/dev/dri", F_OK) == 0)
        GTEST_SKIP() << "/dev/dri exists: SDL's choice may open a window on the console";
    expect_no_window_exit(nullptr);
}

}  // namespace
