// The refresh measurement's judgement of its ticks.
#include "kit/refresh_check.h"

#include <algorithm>
#include <vector>

namespace kit {

bool ticks_keep_time(std::span<const int64_t> lateness, int64_t period_ns) {
    // Without ticks there is no median to index below, so an empty try fails.
    if (lateness.empty()) return false;
    std::vector<int64_t> sorted(lateness.begin(), lateness.end());
    std::sort(sorted.begin(), sorted.end());
    // For an even count this is the upper middle: of ten ticks, sorted[5], so at least six must be
    // under a quarter period late.
    const int64_t median = sorted[sorted.size() / 2];
    const auto very_late = std::count_if(sorted.begin(), sorted.end(), [&](int64_t l) { return l > period_ns / 2; });
    return median < period_ns / 4 && very_late <= 3;
}

bool timer_keeps_time(const std::function<int64_t(int, int)>& tick_lateness, int64_t period_ns) {
    for (int t = 0; t < refresh_tries; ++t) {
        int64_t lateness[refresh_ticks];
        for (int i = 0; i < refresh_ticks; ++i) lateness[i] = tick_lateness(t, i);
        // Each try is judged alone, so late ticks in one do not count against the next.
        if (ticks_keep_time(lateness, period_ns)) return true;
    }
    return false;
}

}  // namespace kit
