// The headless back-end: port log, mode switch, presentation counters and hooks, scripted
// keys, the stepped timer, reset, and the error exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "platform/video.h"

namespace {

// The back-end's state is shared by the whole process, so it is reset on both sides of a test:
// before, so that nothing left over counts, and after, so that nothing set here reaches another
// test.
class Headless : public ::testing::Test {
protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }
};

TEST_F(Headless, PortWritesAreLoggedAndReachTheRegisters) {
    // On a VGA, 0x3C8 selects the palette entry to write and 0x3C9 then takes its red, green and
    // blue in turn, so the single 10 lands in component 0 of entry 7.
    platform::port_out(0x3C8, 7);
    platform::port_out(0x3C9, 10);
    // Reading 0x3DA makes the next write to 0x3C0 an index and the one after it a value. Here 0x31
    // is index 0x11, the border colour, with bit 5 set to keep the picture on, and 1 is the
    // colour.
    platform::port_in(0x3DA);
    platform::port_out(0x3C0, 0x31);
    platform::port_out(0x3C0, 1);
    const std::vector<headless::port_write> expected = {
        {0x3C8, 7}, {0x3C9, 10}, {0x3C0, 0x31}, {0x3C0, 1}};
    EXPECT_EQ(headless::port_log(), expected);
    EXPECT_EQ(headless::port_reads(), std::vector<uint16_t>{0x3DA});
    EXPECT_EQ(headless::ports().dac(7, 0), 10);
    EXPECT_EQ(headless::ports().border(), 1);

    headless::clear_port_log();
    EXPECT_TRUE(headless::port_log().empty());
    EXPECT_TRUE(headless::port_reads().empty());

    // Without recording the registers still change.
    headless::set_recording(false);
    // Entry 7 got only one of its three components; selecting an entry starts again at red, so 11
    // goes to component 0 of entry 8.
    platform::port_out(0x3C8, 8);
    platform::port_out(0x3C9, 11);
    EXPECT_TRUE(headless::port_log().empty());
    EXPECT_EQ(headless::ports().dac(8, 0), 11);
}

TEST_F(Headless, ModeSwitchIsLoggedAndGraphicsModeClearsTheFrame) {
    EXPECT_EQ(platform::video_mode(), platform::mode_text);
    platform::frame_memory()[100] = 5;
    platform::set_video_mode(platform::mode_graphics);
    EXPECT_EQ(platform::video_mode(), platform::mode_graphics);
    EXPECT_EQ(platform::frame_memory()[100], 0);
    // The last byte of the 320 by 200 frame (64000 bytes). It survives the switch to text mode, as
    // only the graphics switch clears.
    platform::frame_memory()[63999] = 9;
    platform::set_video_mode(platform::mode_text);
    EXPECT_EQ(platform::frame_memory()[63999], 9);
    EXPECT_EQ(headless::mode_log(), (std::vector<int>{0x13, 3}));
}

TEST_F(Headless, PresentationsAreCountedAndHooked) {
    int frame_calls = 0, palette_calls = 0;
    headless::set_frame_hook([&] { ++frame_calls; });
    headless::set_palette_hook([&] { ++palette_calls; });
    platform::present_frame();
    platform::present_frame();
    platform::present_palette();
    EXPECT_EQ(headless::frames_presented(), 2);
    EXPECT_EQ(headless::palettes_presented(), 1);
    EXPECT_EQ(frame_calls, 2);
    EXPECT_EQ(palette_calls, 1);
    // A null hook takes the old one off while the count goes on: three frames presented, two
    // calls.
    headless::set_frame_hook(nullptr);
    platform::present_frame();
    EXPECT_EQ(frame_calls, 2);
    EXPECT_EQ(headless::frames_presented(), 3);
}

TEST_F(Headless, ScriptedKeysComeInOrderThenEndOfInput) {
    EXPECT_FALSE(platform::key_waiting());
    headless::push_key(platform::key_escape);
    headless::push_key('a');
    EXPECT_TRUE(platform::key_waiting());
    EXPECT_TRUE(platform::key_waiting());  // not consumed by asking
    EXPECT_EQ(platform::read_key(), platform::key_escape);
    EXPECT_EQ(platform::read_key(), 'a');
    EXPECT_FALSE(platform::key_waiting());
    // With the script used up, a read returns at once with something other than Esc.
    EXPECT_NE(platform::read_key(), platform::key_escape);
}

TEST_F(Headless, KeyStartsWaitingAfterTheGivenFrame) {
    headless::set_key_waiting_from_frame(2);
    EXPECT_FALSE(platform::key_waiting());
    platform::present_frame();
    EXPECT_FALSE(platform::key_waiting());
    platform::present_palette();  // palette presents are not frames
    EXPECT_FALSE(platform::key_waiting());
    platform::present_frame();
    EXPECT_TRUE(platform::key_waiting());
    EXPECT_NE(platform::read_key(), platform::key_escape);
    EXPECT_TRUE(platform::key_waiting());

    // Reset takes the frame count back to 0, where a leftover threshold of 2 would go unnoticed; a
    // leftover 0 would show a key waiting straight away.
    headless::set_key_waiting_from_frame(0);
    headless::reset();
    EXPECT_FALSE(platform::key_waiting());
}

int ticks = 0;
void count_tick() { ++ticks; }

TEST_F(Headless, TimerRunsOnlyWhenTicked) {
    ticks = 0;
    headless::timer_tick();  // no timer yet
    EXPECT_FALSE(headless::timer_running());
    // The rate is in thousandths of a hertz: 70000 is 70 Hz.
    platform::timer_start(count_tick, 70000);
    EXPECT_TRUE(headless::timer_running());
    EXPECT_EQ(headless::timer_millihertz(), 70000);
    EXPECT_EQ(ticks, 0);
    headless::timer_tick();
    headless::timer_tick();
    EXPECT_EQ(ticks, 2);
    platform::timer_stop();
    headless::timer_tick();
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(headless::timer_running());
}

TEST_F(Headless, ResetClearsEveryPart) {
    // Each part is first moved off its initial state, so one that reset missed would show. The
    // frame byte is written after the mode switch, which would have cleared it.
    platform::set_video_mode(platform::mode_graphics);
    platform::frame_memory()[5] = 1;
    platform::port_out(0x3C8, 1);
    platform::port_out(0x3C9, 1);
    platform::present_frame();
    platform::present_palette();
    headless::push_key('x');
    platform::timer_start(count_tick, 1000);
    headless::set_recording(false);
    headless::reset();
    EXPECT_EQ(platform::video_mode(), platform::mode_text);
    EXPECT_EQ(platform::frame_memory()[5], 0);
    EXPECT_EQ(headless::ports().dac(1, 0), 0);
    EXPECT_TRUE(headless::port_log().empty());
    EXPECT_TRUE(headless::mode_log().empty());
    EXPECT_EQ(headless::frames_presented(), 0);
    EXPECT_EQ(headless::palettes_presented(), 0);
    EXPECT_FALSE(platform::key_waiting());
    EXPECT_FALSE(headless::timer_running());
    platform::port_out(0x3C8, 2);
    EXPECT_EQ(headless::port_log().size(), 1u);  // recording is on again
}

// Reports the mode at exit, so a death test can see that fatal went back to text mode.
void print_mode_at_exit() { std::fprintf(stderr, "[mode %d]", platform::video_mode()); }

// The statement runs in a child process, so neither the mode change nor the exit handler touches
// the other tests. The handler prints only if fatal leaves through the normal exit, and prints 3
// only if text mode is already back by then; the anchored pattern allows no other output on
// standard error.
TEST(HeadlessDeath, FatalPrintsTheMessageReturnsToTextModeAndExitsWithOne) {
    EXPECT_EXIT(
        {
            platform::set_video_mode(platform::mode_graphics);
            std::atexit(print_mode_at_exit);
            platform::fatal("bad %s number %d", "block", 7);
        },
        ::testing::ExitedWithCode(1), "^bad block number 7\n\\[mode 3\\]$");
}

}  // namespace
