// The live window: the picture through the DAC palette at 4:3 with its border,
// presentation pacing, window keys, closing the window, and the mode switch. ctest runs
// it under a virtual X server where it can. Without a display SDL starts its offscreen
// driver (a window with no screen behind it, read back all the same) and the tests run
// there; they skip only when SDL's video cannot start at all. The driver used is printed
// once.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "platform/keyboard.h"
#include "platform/sdl_backend.h"
#include "platform/video.h"

namespace {

using steady = std::chrono::steady_clock;
constexpr auto tick = std::chrono::nanoseconds(1'000'000'000 / 70);

bool display_available() {
    static int available = -1;
    if (available < 0) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // SDL's software renderer, without an OpenGL context behind the window: the
        // virtual X server's Mesa leaks from a library it unloads, which LeakSanitizer
        // cannot tell apart from our own allocations.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        available = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : 0;
        if (available == 1) std::printf("SDL video driver: %s\n", SDL_GetCurrentVideoDriver());
        // Started again by the first window, as in the program, with what the window sets
        // before it starts (the X11 window class).
        if (available == 1) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return available == 1;
}

void set_dac(int index, int r, int g, int b) {
    platform::port_out(0x3C8, static_cast<uint8_t>(index));
    platform::port_out(0x3C9, static_cast<uint8_t>(r));
    platform::port_out(0x3C9, static_cast<uint8_t>(g));
    platform::port_out(0x3C9, static_cast<uint8_t>(b));
}

void set_border(int index) {
    platform::port_in(0x3DA);
    platform::port_out(0x3C0, 0x31);
    platform::port_out(0x3C0, static_cast<uint8_t>(index));
}

struct grab {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    platform::sdl::window_layout layout{};

    grab() {
        EXPECT_TRUE(platform::sdl::read_window(pixels, width, height));
        layout = platform::sdl::layout_for(width, height);
    }
    uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(y) * width + x];
    }
    // The window pixel at the centre of frame pixel (x, y).
    uint32_t frame_pixel(int x, int y) const {
        const auto& p = layout.picture;
        return at(p.x + (2 * x + 1) * p.w / 640, p.y + (2 * y + 1) * p.h / 400);
    }
};

class sdl_window : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_available()) GTEST_SKIP() << "SDL video cannot start: " << SDL_GetError();
        platform::set_video_mode(platform::mode_graphics);
        while (platform::key_waiting()) platform::read_key();
    }
    void TearDown() override {
        if (display_available()) platform::set_video_mode(platform::mode_text);
    }

    static void press(SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
        platform::sdl::pump_events();
    }
};

TEST_F(sdl_window, shows_frame_through_palette_with_border) {
    EXPECT_EQ(platform::video_mode(), platform::mode_graphics);
    set_dac(1, 63, 0, 0);
    set_dac(2, 0, 32, 63);   // 6-bit 32 widens to 130 (0x82)
    set_dac(3, 10, 20, 30);  // 40, 81, 121
    set_dac(4, 63, 63, 63);
    set_dac(5, 63, 63, 0);
    const uint32_t rgb[] = {0x000000, 0xFF0000, 0x0082FF, 0x285179, 0xFFFFFF, 0xFFFF00};
    uint8_t* frame = platform::frame_memory();
    // Blocks of 40 x 25 in three colours, and one white pixel in the corner.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) frame[y * 320 + x] = static_cast<uint8_t>(1 + (x / 40 + y / 25) % 3);
    frame[0] = 4;
    set_border(5);
    platform::present_frame();

    grab g;
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx)
            EXPECT_EQ(g.frame_pixel(bx * 40 + 20, by * 25 + 12), rgb[1 + (bx + by) % 3]) << bx << "," << by;
    // Sharp pixels: the single white pixel stays one frame pixel wide.
    EXPECT_EQ(g.frame_pixel(0, 0), rgb[4]);
    EXPECT_EQ(g.frame_pixel(1, 0), rgb[1]);
    EXPECT_EQ(g.frame_pixel(0, 1), rgb[1]);
    // The border surrounds the picture on all four sides.
    const auto& b = g.layout.border;
    const auto& p = g.layout.picture;
    int mid_x = p.x + p.w / 2;
    int mid_y = p.y + p.h / 2;
    EXPECT_EQ(g.at((b.x + p.x) / 2, mid_y), rgb[5]);
    EXPECT_EQ(g.at((p.x + p.w + b.x + b.w) / 2, mid_y), rgb[5]);
    EXPECT_EQ(g.at(mid_x, (b.y + p.y) / 2), rgb[5]);
    EXPECT_EQ(g.at(mid_x, (p.y + p.h + b.y + b.h) / 2), rgb[5]);
    // The picture stands 4:3 in the window.
    EXPECT_NEAR(p.w * 3.0, p.h * 4.0, 8.0);

    // The border shows whatever its palette entry holds; the white flash covers it too.
    set_border(1);
    platform::present_frame();
    EXPECT_EQ(grab().at((b.x + p.x) / 2, mid_y), rgb[1]);
    for (int i = 0; i < 256; ++i) set_dac(i, 63, 63, 63);
    platform::present_palette();
    grab white;
    EXPECT_EQ(white.frame_pixel(100, 100), 0xFFFFFFu);
    EXPECT_EQ(white.at((b.x + p.x) / 2, mid_y), 0xFFFFFFu);
}

TEST_F(sdl_window, presents_at_most_once_per_refresh) {
    steady::time_point start = steady::now();
    for (int i = 0; i < 10; ++i) platform::present_frame();
    EXPECT_GE(steady::now() - start, 9 * tick);

    // The flash stays up for at least one refresh before the next frame replaces it. Past
    // its due time (a pause longer than a tick), the flash goes out at once and its refresh
    // counts from then, so the next frame comes a whole tick after the flash was asked for
    // however long the drawing and the wake-ups take on a loaded machine; a frame that did
    // not wait would follow the flash at once.
    std::this_thread::sleep_for(2 * tick);
    steady::time_point asked = steady::now();
    platform::present_palette();
    platform::present_frame();
    EXPECT_GE(steady::now() - asked, tick);
}

// The show's clock runs on however the display paces its presents. Without vsync each
// finished frame is shown, at 70 Hz; with vsync (SDL imitates one here, at about 60 Hz) the
// presenter shows at each refresh the latest finished frame, so some are never shown, and
// the frames still come at 70 Hz.
TEST_F(sdl_window, frames_keep_the_show_clock_with_and_without_vsync) {
    struct case_ {
        const char* vsync;
    } cases[] = {{"0"}, {"1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "SDL_RENDER_VSYNC=" << c.vsync);
        platform::set_video_mode(platform::mode_text);
        setenv("SDL_RENDER_VSYNC", c.vsync, 1);
        platform::set_video_mode(platform::mode_graphics);
        unsetenv("SDL_RENDER_VSYNC");
        // Long enough for the presenter to judge whether its presents are paced.
        for (int i = 0; i < 30; ++i) platform::present_frame();
        const bool vsync = platform::sdl::presenting_with_vsync();
        EXPECT_EQ(vsync, c.vsync[0] == '1');
        const auto before = platform::sdl::presented_so_far();
        constexpr int frames = 70;
        const steady::time_point start = steady::now();
        for (int i = 0; i < frames; ++i) platform::present_frame();
        const auto took = steady::now() - start;
        // What the presenter had not taken yet it takes now.
        grab g;
        const auto after = platform::sdl::presented_so_far();
        const auto taken = after.frames_taken - before.frames_taken;
        const auto presents = after.presents - before.presents;
        std::printf("vsync %d: %d frames in %.0f ms, %llu taken, %llu presents\n", vsync, frames,
                    std::chrono::duration<double, std::milli>(took).count(), static_cast<unsigned long long>(taken),
                    static_cast<unsigned long long>(presents));
        EXPECT_GE(took, (frames - 1) * tick);
        if (vsync) {
            // Shown at the display's pace: fewer than were finished. (How many fewer is the
            // imitated refresh's business: on a loaded machine it slows to 30 a second.)
            EXPECT_LT(taken, static_cast<uint64_t>(frames));
            EXPECT_GT(taken, 0u);
        } else {
            // Each as it is finished; a presenter held up by a loaded machine takes the newest
            // and leaves the one before (68 of 70 seen under a sanitizer in a full suite).
            EXPECT_LE(taken, static_cast<uint64_t>(frames));
            EXPECT_GE(taken, static_cast<uint64_t>(frames * 3 / 4));
        }
    }
}

TEST_F(sdl_window, window_keys_come_out_as_getch_codes) {
    struct case_ {
        SDL_Keycode sym;
        uint16_t mod;
        std::vector<int> codes;
    } cases[] = {
        {SDLK_a, KMOD_NONE, {'a'}},          {SDLK_a, KMOD_LSHIFT, {'A'}},
        {SDLK_a, KMOD_CAPS, {'A'}},          {SDLK_c, KMOD_LCTRL, {3}},
        {SDLK_1, KMOD_RSHIFT, {'!'}},        {SDLK_5, KMOD_NONE, {'5'}},
        {SDLK_SPACE, KMOD_NONE, {' '}},      {SDLK_RETURN, KMOD_NONE, {13}},
        {SDLK_ESCAPE, KMOD_NONE, {27}},      {SDLK_BACKSPACE, KMOD_NONE, {8}},
        {SDLK_UP, KMOD_NONE, {0, 72}},       {SDLK_F1, KMOD_NONE, {0, 59}},
        {SDLK_KP_8, KMOD_NUM, {'8'}},        {SDLK_KP_8, KMOD_NONE, {0, 72}},
        {SDLK_KP_ENTER, KMOD_NONE, {13}},    {SDLK_LSHIFT, KMOD_LSHIFT, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        press(c.sym, c.mod);
        if (c.codes.empty()) {
            EXPECT_FALSE(platform::key_waiting());
            continue;
        }
        EXPECT_TRUE(platform::key_waiting());
        EXPECT_TRUE(platform::key_waiting());  // not consumed by looking
        for (int code : c.codes) EXPECT_EQ(platform::read_key(), code);
        EXPECT_FALSE(platform::key_waiting());
    }
}

// Alt+Enter and F11 toggle full screen and are not keys for the program. Full screen fills
// the screen exactly, with the picture drawn inside it (also with no window manager, as
// here); toggling back gives the window its size again.
TEST_F(sdl_window, alt_enter_and_f11_toggle_full_screen_and_are_no_keys) {
    SDL_DisplayMode screen;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &screen), 0);
    grab windowed;
    struct case_ {
        SDL_Keycode sym;
        uint16_t mod;
    } toggles[] = {{SDLK_RETURN, KMOD_LALT}, {SDLK_F11, KMOD_NONE}, {SDLK_KP_ENTER, KMOD_RALT}};
    // One toggle: the key is no key, the state flips, and both what SDL draws on and what
    // the X server shows are `w` x `h`, the picture and its border inside.
    auto toggle_to = [&](const case_& t, bool full, int w, int h) {
        press(t.sym, t.mod);
        EXPECT_FALSE(platform::key_waiting());
        EXPECT_EQ(platform::sdl::fullscreen(), full);
        platform::present_frame();
        grab g;
        EXPECT_EQ(g.width, w);
        EXPECT_EQ(g.height, h);
        EXPECT_LE(g.layout.border.x + g.layout.border.w, g.width);
        EXPECT_LE(g.layout.border.y + g.layout.border.h, g.height);
        platform::sdl::x11_facts on_screen;
        if (platform::sdl::x11_window_facts(on_screen)) {
            EXPECT_EQ(on_screen.width, w);
            EXPECT_EQ(on_screen.height, h);
        }
    };
    for (const auto& t : toggles) {
        SCOPED_TRACE(SDL_GetKeyName(t.sym));
        ASSERT_FALSE(platform::sdl::fullscreen());
        toggle_to(t, true, screen.w, screen.h);
        toggle_to(t, false, windowed.width, windowed.height);
    }
}

// The desktop names the window by its class and shows the program's logo as its icon: the
// centred square of the picture, each icon pixel the average of those it covers.
TEST_F(sdl_window, window_has_the_show_class_and_the_logo_as_icon) {
    platform::sdl::x11_facts facts;
    if (!platform::sdl::x11_window_facts(facts)) GTEST_SKIP() << "not an X11 window";
    EXPECT_EQ(facts.wm_class, "kuvakalastamo");

    // 320 x 200: a white square in the middle, a grey stripe on the left outside the square
    // the icon shows, and a checkerboard of 0 and 200 in its top-left corner.
    std::vector<uint32_t> logo(320 * 200, 0);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint32_t& w = logo[static_cast<size_t>(y) * 320 + x];
            if (x >= 140 && x < 180 && y >= 80 && y < 120) w = 0xFFFFFF;
            if (x < 60) w = 0x808080;
            if (x >= 60 && x < 70 && y < 10) w = ((x + y) & 1) ? 200 * 0x010101u : 0;
        }
    }
    platform::set_window_icon(logo.data(), 320, 200);
    ASSERT_TRUE(platform::sdl::x11_window_facts(facts));
    ASSERT_EQ(facts.icon_width, 64);
    ASSERT_EQ(facts.icon_height, 64);
    auto icon = [&](int x, int y) { return facts.icon[static_cast<size_t>(y) * 64 + x]; };
    EXPECT_EQ(icon(32, 32), 0xFFFFFFFFu);  // the middle
    EXPECT_EQ(icon(0, 32), 0xFF000000u);   // the stripe is outside
    // Icon pixel (1, 1) covers picture pixels 63..65 x 3..5, four of them 200.
    EXPECT_EQ(icon(1, 1), 0xFF000000u | (4 * 200 / 9) * 0x010101u);
    EXPECT_EQ(icon(10, 50), 0xFF000000u);

    // A window opened later has it too.
    platform::set_video_mode(platform::mode_text);
    platform::set_video_mode(platform::mode_graphics);
    ASSERT_TRUE(platform::sdl::x11_window_facts(facts));
    EXPECT_EQ(facts.icon_width, 64);
}

// The widths of the lit runs along one line of the window (pixels given by `at(i)`, i from
// `from` to `to`), each measured as its light summed over the run: a run of pixels wholly
// lit counts its length, a pixel half lit a half.
std::vector<double> lit_runs(int from, int to, const std::function<uint32_t(int)>& at) {
    std::vector<double> widths;
    double run = 0;
    for (int i = from; i < to; ++i) {
        const uint32_t level = at(i) & 0xFF;
        if (level == 0 && run > 0) {
            widths.push_back(run);
            run = 0;
        }
        run += level / 255.0;
    }
    if (run > 0) widths.push_back(run);
    return widths;
}

// Sharp scaling: every frame column (and row) covers the same width on the screen within a
// fraction of a screen pixel, at sizes that are no whole multiple of the frame (where
// nearest sampling alone makes columns of 3 and 4 pixels), and is drawn exactly, with no
// blending, along an axis that is one.
TEST_F(sdl_window, scaling_gives_every_frame_pixel_the_same_size) {
    set_dac(1, 63, 63, 63);
    uint8_t* frame = platform::frame_memory();
    // Top half: every fourth column lit; bottom half: every fourth row lit.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) frame[y * 320 + x] = (y < 100 ? x % 4 : y % 4) == 0 ? 1 : 0;
    struct case_ {
        int w, h;
    } sizes[] = {{1280, 960}, {1920, 1080}, {1008, 768}, {1680, 1280}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h);
        platform::sdl::set_window_size(size.w, size.h);
        platform::present_frame();
        grab g;
        ASSERT_EQ(g.width, size.w);
        ASSERT_EQ(g.height, size.h);
        const auto& p = g.layout.picture;
        const double column = p.w / 320.0;
        const double row = p.h / 200.0;
        const int mid_top = p.y + p.h / 4;
        const int mid_x = p.x + p.w / 2;
        auto columns = lit_runs(p.x, p.x + p.w, [&](int x) { return g.at(x, mid_top); });
        auto rows = lit_runs(p.y + p.h / 2 + 2, p.y + p.h, [&](int y) { return g.at(mid_x, y); });
        ASSERT_EQ(columns.size(), 80u);
        ASSERT_GE(rows.size(), 24u);
        for (double c : columns) EXPECT_NEAR(c, column, 0.2);
        for (size_t i = 1; i + 1 < rows.size(); ++i) EXPECT_NEAR(rows[i], row, 0.2);
        // (The first and last rows measured may be cut by where the line starts and ends.)
        EXPECT_LE(*std::max_element(columns.begin(), columns.end()) - *std::min_element(columns.begin(), columns.end()),
                  0.2);
        std::printf("%dx%d: picture %dx%d, columns %.3f..%.3f (%.3f), rows %.3f..%.3f (%.3f)\n", size.w, size.h,
                    p.w, p.h, *std::min_element(columns.begin(), columns.end()),
                    *std::max_element(columns.begin(), columns.end()), column,
                    *std::min_element(rows.begin() + 1, rows.end() - 1),
                    *std::max_element(rows.begin() + 1, rows.end() - 1), row);
        // A whole multiple across: every pixel fully lit or dark.
        if (p.w % 320 == 0)
            for (int x = p.x; x < p.x + p.w; ++x) {
                const uint32_t v = g.at(x, mid_top);
                ASSERT_TRUE(v == 0 || v == 0xFFFFFF) << x;
            }
    }
}

TEST_F(sdl_window, closing_the_window_is_escape) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    platform::sdl::pump_events();
    EXPECT_TRUE(platform::key_waiting());
    EXPECT_EQ(platform::read_key(), platform::key_escape);
    EXPECT_FALSE(platform::key_waiting());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    platform::sdl::pump_events();
    EXPECT_EQ(platform::read_key(), platform::key_escape);
}

TEST_F(sdl_window, text_mode_closes_the_window_and_keeps_typed_keys) {
    set_dac(1, 63, 0, 0);
    platform::frame_memory()[0] = 1;
    set_border(1);
    press(SDLK_k);
    EXPECT_TRUE(platform::key_waiting());
    platform::set_video_mode(platform::mode_text);
    EXPECT_EQ(platform::video_mode(), platform::mode_text);
    EXPECT_FALSE(platform::sdl::window_open());
    EXPECT_EQ(platform::read_key(), 'k');

    // Setting the graphics mode again gives a fresh window: frame, palette and border cleared.
    platform::set_video_mode(platform::mode_graphics);
    EXPECT_TRUE(platform::sdl::window_open());
    EXPECT_EQ(platform::frame_memory()[0], 0);
    grab g;
    EXPECT_EQ(g.frame_pixel(0, 0), 0u);
    EXPECT_EQ(g.at(g.layout.border.x + 1, g.layout.border.y + 1), 0u);
}

TEST_F(sdl_window, idle_keeps_waiting_cheap_and_shows_a_new_border) {
    set_dac(1, 0, 63, 0);
    platform::present_frame();
    set_border(1);
    steady::time_point start = steady::now();
    while (steady::now() - start < 3 * tick) platform::idle();
    grab g;
    EXPECT_EQ(g.at(g.layout.border.x + 1, g.layout.picture.y + 10), 0x00FF00u);
}

}  // namespace
