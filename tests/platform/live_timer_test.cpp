// The timer thread of the live back-end: rate against the steady clock, catching up after
// a late tick, and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/timer.h"

namespace {

using steady = std::chrono::steady_clock;

std::atomic<int> ticks{0};
std::atomic<bool> stall_once{false};

void count_tick() { ticks.fetch_add(1); }

void count_tick_stalling_first() {
    if (stall_once.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(120));
    ticks.fetch_add(1);
}

// Runs the timer for about `run` and returns {ticks, expected ticks for the time it ran}.
std::pair<int, double> run_for(platform::timer_callback callback, int32_t millihertz,
                               std::chrono::milliseconds run) {
    ticks = 0;
    steady::time_point start = steady::now();
    platform::timer_start(callback, millihertz);
    std::this_thread::sleep_for(run);
    platform::timer_stop();
    double seconds = std::chrono::duration<double>(steady::now() - start).count();
    return {ticks.load(), seconds * millihertz / 1000.0};
}

TEST(thread_timer, calls_at_the_rate) {
    struct case_ {
        int32_t millihertz;
        int run_ms;
    } cases[] = {{70000, 400}, {1000000, 300}, {70086, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.millihertz);
        auto [count, expected] = run_for(count_tick, c.millihertz, std::chrono::milliseconds(c.run_ms));
        // Never ahead of the clock; behind by no more than scheduling delay.
        EXPECT_LE(count, expected + 1);
        EXPECT_GE(count, expected * 0.85 - 2);
    }
}

TEST(thread_timer, late_tick_is_caught_up) {
    stall_once = true;
    // 1000 Hz: the first call blocks 120 ms; the ticks it covered are still delivered.
    auto [count, expected] = run_for(count_tick_stalling_first, 1000000, std::chrono::milliseconds(300));
    EXPECT_LE(count, expected + 1);
    EXPECT_GE(count, expected * 0.85 - 2);
}

TEST(thread_timer, stop_ends_the_calls_and_restart_replaces) {
    platform::timer_stop();  // nothing running: harmless
    ticks = 0;
    const steady::time_point start = steady::now();
    platform::timer_start(count_tick, 1000000);
    platform::timer_start(count_tick, 1000000);  // replaces, does not add a second thread
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform::timer_stop();
    int stopped_at = ticks.load();
    // One tick per millisecond that the timers ran (however long the sleep really took);
    // a second timer thread would have made it about two.
    const double ran_ms = std::chrono::duration<double, std::milli>(steady::now() - start).count();
    EXPECT_LE(stopped_at, ran_ms + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), stopped_at);
    platform::timer_stop();
}

}  // namespace
