/*
 * Turns times passed in by the caller into release times on a 70 Hz tick and a one-time vsync
 * verdict.
 */
#include "platform/presenting.h"

#include <algorithm>

namespace platform {

nanoseconds frame_pacer::release(nanoseconds now) {
    const nanoseconds due = last_ + mode_13_tick;
    last_ = now < due ? due : now;
    return last_;
}

void vsync_judge::presented(nanoseconds now) {
    if (state_ != verdict::measuring) return;
    if (count_ > 0) intervals_[count_ - 1] = now - last_;
    last_ = now;
    // The first present only sets `last_`, so 24 intervals take 25 presents.
    if (++count_ <= sample) return;
    nanoseconds sorted[sample];
    std::copy(intervals_, intervals_ + sample, sorted);
    // Index 12 of 24 is the upper of the two middle values.
    std::nth_element(sorted, sorted + sample / 2, sorted + sample);
    refresh_ = sorted[sample / 2];
    state_ = refresh_ >= shortest && refresh_ <= longest ? verdict::paced : verdict::unpaced;
}

}  // namespace platform
