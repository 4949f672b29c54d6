// Headless timer back-end: the callback is kept and called once per headless::timer_tick,
// so the owner of the virtual clock decides when time passes.
#include "platform/headless.h"
#include "platform/timer.h"

namespace headless {

namespace {

platform::timer_callback callback_ = nullptr;
int32_t millihertz_ = 0;

}  // namespace

bool timer_running() { return callback_ != nullptr; }
int32_t timer_millihertz() { return millihertz_; }

void timer_tick() {
    if (callback_) callback_();
}

void reset_timer() {
    callback_ = nullptr;
    millihertz_ = 0;
}

}  // namespace headless

namespace platform {

void timer_start(timer_callback callback, int32_t millihertz) {
    headless::callback_ = callback;
    headless::millihertz_ = millihertz;
}

void timer_stop() { headless::reset_timer(); }

}  // namespace platform
