// The base display's defaults, and opening and closing the vga display.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "display/random.h"
#include "display/vga.h"
#include "platform/headless.h"
#include "platform/video.h"

namespace {

// The headless logs and the random state outlive a single test, so both are reset before each one;
// the expectations of empty logs and of a random state of 1 rest on that. The reset afterwards
// leaves no log entries to tests outside this fixture.
class Display : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        random_reset();
    }
    void TearDown() override { headless::reset(); }
};

TEST_F(Display, BareDisplayReportsEveryOperationUnsupported) {
    struct op {
        std::string name;
        std::function<void(display&)> call;
    };
    const op ops[] = {
        {"open", [](display& d) { d.open(320, 200); }},
        {"reserved", [](display& d) { d.reserved(); }},
        {"triangle", [](display& d) { vertex v[3]; d.triangle(v, nullptr, 0, 0, 0); }},
        {"max_x", [](display& d) { EXPECT_EQ(d.max_x(), -1); }},
        {"max_y", [](display& d) { EXPECT_EQ(d.max_y(), -1); }},
        {"show", [](display& d) { d.show(); }},
        {"set_colour", [](display& d) { d.set_colour(1, 2, 3, 4); }},
    };
    // A fresh display for each operation, since the status persists: a -2 left by one call would
    // otherwise hide a later call that failed to set it.
    for (const op& o : ops) {
        display d;
        EXPECT_EQ(d.status(), 0);
        o.call(d);
        EXPECT_EQ(d.status(), -2) << o.name;
    }
    EXPECT_TRUE(headless::mode_log().empty());
    EXPECT_TRUE(headless::port_log().empty());
}

TEST_F(Display, BareDisplayNeutralOperationsKeepTheStatus) {
    // A bare display whose words the test sets.
    struct preset : display {
        using display::aux_;
        using display::status_;
    } d;
    // A value other than 0 and -2, so that an untouched status can be told from one that
    // `load_texture` cleared or marked unsupported, and the 0 after `close` from the starting
    // state.
    d.status_ = 5;
    d.aux_ = 1234;
    EXPECT_EQ(d.aux(), 1234);
    EXPECT_EQ(d.load_texture("a.raw", "a.pal"), nullptr);
    EXPECT_EQ(d.status(), 5);
    d.close();
    EXPECT_EQ(d.status(), 0);
}

TEST_F(Display, OpenSetsUpTheMode) {
    vga v;
    v.open(320, 200);
    EXPECT_EQ(v.status(), 1);
    EXPECT_EQ(headless::mode_log(), std::vector<int>{platform::mode_graphics});
    EXPECT_EQ(v.max_x(), 319);
    EXPECT_EQ(v.max_y(), 199);
    EXPECT_EQ(v.viewport().x0, 0);
    EXPECT_EQ(v.viewport().y0, 0);
    EXPECT_EQ(v.viewport().x1, 319);
    EXPECT_EQ(v.viewport().y1, 199);
    EXPECT_EQ(v.rows()[0], 0);
    // Row offsets step by 320: 150 * 320 = 48000. The table runs past the 200 visible rows, hence
    // row 399 at 399 * 320 = 127680.
    EXPECT_EQ(v.rows()[150], 48000);
    EXPECT_EQ(v.rows()[399], 127680);
    EXPECT_EQ(v.frame(), platform::frame_memory());
    // Goes beyond the 320 * 200 = 64000 visible pixels, up to 65536. ASSERT stops at the first
    // nonzero entry instead of reporting thousands.
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(v.buffer()[i], 0u) << i;
    // The palette went out as one index write and three data writes per entry.
    EXPECT_EQ(headless::port_log().size(), 256u * 4);
    EXPECT_EQ(v.inverse()[0], 0);
}

TEST_F(Display, OpenRefusesOtherSizes) {
    const std::pair<int32_t, int32_t> sizes[] = {{640, 480}, {320, 240}, {200, 320}, {0, 0}};
    for (auto [w, h] : sizes) {
        vga v;
        v.open(w, h);
        EXPECT_EQ(v.status(), -1) << w << "x" << h;
        EXPECT_EQ(v.rows(), nullptr);
        EXPECT_EQ(v.buffer(), nullptr);
        EXPECT_EQ(v.inverse(), nullptr);
    }
    EXPECT_TRUE(headless::mode_log().empty());
    EXPECT_TRUE(headless::port_log().empty());
    // A refused open must leave the random state as the fixture's reset set it, just as it leaves
    // the mode and the ports alone.
    EXPECT_EQ(random_state(), 1u);
}

TEST_F(Display, CloseReturnsToTextOnlyWhenOpen) {
    {
        vga v;
        v.close();  // never opened
        v.open(640, 480);
        v.close();  // refused
        EXPECT_TRUE(headless::mode_log().empty());
    }
    vga v;
    v.open(320, 200);
    v.close();
    // Unlike the bare display, whose `close` sets the status to 0, an opened vga keeps 1 after
    // closing, so the status alone does not tell whether graphics mode is still on.
    EXPECT_EQ(v.status(), 1);
    EXPECT_EQ(headless::mode_log(), (std::vector<int>{platform::mode_graphics, platform::mode_text}));
    EXPECT_EQ(platform::video_mode(), platform::mode_text);
}

TEST_F(Display, ViewportStoresItsValuesAndOpenResetsThem) {
    vga v;
    v.open(320, 200);
    v.viewport(0, 40, 319, 159);
    EXPECT_EQ(v.viewport().y0, 40);
    EXPECT_EQ(v.viewport().y1, 159);
    v.viewport(300, -5, 10, 1000);  // unchecked
    EXPECT_EQ(v.viewport().x0, 300);
    EXPECT_EQ(v.viewport().y0, -5);
    EXPECT_EQ(v.viewport().x1, 10);
    EXPECT_EQ(v.viewport().y1, 1000);
    // Opened again without a `close` between, so the full-screen viewport must replace stored
    // values, not just fill in a new object.
    v.open(320, 200);
    EXPECT_EQ(v.viewport().x0, 0);
    EXPECT_EQ(v.viewport().y1, 199);
}

// On a bare display `triangle` and `show` set the status to -2; an unopened vga ignores both,
// keeping 0 and presenting no frame.
TEST_F(Display, DrawingBeforeOpenIsHarmless) {
    vga v;
    vertex t[3];
    t[1].sx = 100;
    t[2].sy = 100;
    v.triangle(t, nullptr, 0, 0, 0);
    v.show();
    EXPECT_EQ(v.status(), 0);
    EXPECT_EQ(headless::frames_presented(), 0);
}

}  // namespace
