// Whether the timer keeps the display's rate, from how late its ticks come: the judgement
// of the kit's refresh measurement, apart from the clock so that it can be tested.
//
// A busy machine stalls the measuring thread now and then: every tick due during a stall
// wakes late at its end, several in a row, while the timer itself is fine. A timer that is
// truly wrong (too coarse, or a clock that does not run steadily) is late on most ticks,
// try after try.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace kit {

// Ticks in a try, and tries before the timer counts as wrong.
constexpr int refresh_ticks = 10;
constexpr int refresh_tries = 3;

// One try: `lateness` of each tick in nanoseconds against a tick period of `period_ns`.
// Kept when the median tick is late by less than a quarter period and no more than
// three ticks are late by more than half a period.
bool ticks_keep_time(std::span<const int64_t> lateness, int64_t period_ns);

// Up to refresh_tries tries of refresh_ticks ticks, each tick's lateness from
// `tick_lateness(try, tick)` (which waits for it); true as soon as one try keeps time.
bool timer_keeps_time(const std::function<int64_t(int, int)>& tick_lateness, int64_t period_ns);

}  // namespace kit
