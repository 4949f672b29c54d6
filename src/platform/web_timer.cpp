// The timer seam of the web back-end. The page has one thread, so the callback runs in the
// show's flow of control: at every yield and pump, once for each tick due on the page's
// clock since the last (tick n at start + n periods, so the rate does not drift; too far
// behind, counting starts again from now). The page's clock stands still while the page
// holds the show paused (hidden, or its sound stopped by the browser).
#include <emscripten.h>

#include "platform/timer.h"
#include "platform/web.h"

EM_JS(double, js_timer_now_ms, (), { return Module.page.now(); });

namespace web {
namespace {

platform::timer_callback callback_ = nullptr;
double start_ms_ = 0;
double period_ms_ = 0;
int64_t ticks_done_ = 0;
bool running_ = false;   // guards against a callback that yields

constexpr int64_t max_catch_up_ticks = 1000;

}  // namespace

void run_due_ticks() {
    if (!callback_ || running_) return;
    running_ = true;
    const int64_t due = static_cast<int64_t>((js_timer_now_ms() - start_ms_) / period_ms_);
    if (due - ticks_done_ > max_catch_up_ticks) ticks_done_ = due - 1;
    while (callback_ && ticks_done_ < due) {
        ++ticks_done_;
        callback_();
    }
    running_ = false;
}

}  // namespace web

namespace platform {

void timer_start(timer_callback callback, int32_t millihertz) {
    web::callback_ = nullptr;
    if (!callback || millihertz <= 0) return;
    web::period_ms_ = 1e6 / millihertz;
    web::start_ms_ = js_timer_now_ms();
    web::ticks_done_ = 0;
    web::callback_ = callback;
}

void timer_stop() { web::callback_ = nullptr; }

}  // namespace platform
