// The refresh measurement's judgement: the stalls of a loaded machine pass, a timer that is
// late on most ticks does not.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kit/refresh_check.h"

namespace {

constexpr int64_t ms = 1000000;
constexpr int64_t period = 14285714;   // 1/70 s

// Ten ticks on time (0.1 ms late, as a sleep wakes) with a stall of `stall` from tick
// `at` on: every tick due in it wakes at its end.
std::vector<int64_t> stalled(int at, int64_t stall) {
    std::vector<int64_t> late(10, ms / 10);
    for (int i = at; i < 10; ++i) {
        const int64_t due = (i - at) * period;
        if (due < stall) late[static_cast<size_t>(i)] = stall - due;
    }
    return late;
}

TEST(RefreshCheck, OneTryOfTicks) {
    struct row {
        const char* what;
        std::vector<int64_t> lateness;
        bool keeps;
    } rows[] = {
        {"every tick on time", std::vector<int64_t>(10, ms / 10), true},
        // A stall of 45 ms makes four ticks in a row late: the measurement before this gave
        // up at three.
        {"one stall of 45 ms", stalled(3, 45 * ms), true},
        {"two short stalls", [] {
             std::vector<int64_t> l = stalled(1, 20 * ms);
             l[7] = 9 * ms;
             return l;
         }(), true},
        {"a stall of 70 ms (five ticks)", stalled(2, 70 * ms), false},
        {"every tick 5 ms late (a coarse timer)", std::vector<int64_t>(10, 5 * ms), false},
        {"every tick a period late", std::vector<int64_t>(10, period), false},
        {"no ticks", {}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(kit::ticks_keep_time(r.lateness, period), r.keeps);
    }
}

TEST(RefreshCheck, TriesAgainAfterATryThatFails) {
    // The first two tries each meet a long stall, the third is on time: kept, after three.
    int tries = 0;
    EXPECT_TRUE(kit::timer_keeps_time(
        [&](int t, int i) {
            tries = t + 1;
            return t < 2 ? stalled(0, 100 * ms)[static_cast<size_t>(i)] : ms / 10;
        },
        period));
    EXPECT_EQ(tries, 3);
    // A timer late on every tick of every try is wrong; the first try on time ends it.
    EXPECT_FALSE(kit::timer_keeps_time([](int, int) { return 8 * ms; }, period));
    tries = 0;
    EXPECT_TRUE(kit::timer_keeps_time(
        [&](int t, int) {
            tries = t + 1;
            return ms / 10;
        },
        period));
    EXPECT_EQ(tries, 1);
}

}  // namespace
