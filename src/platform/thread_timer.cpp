// The timer seam of the live back-end: a thread on the steady clock that calls the
// callback at a fixed rate. Tick n is due at start + n periods, computed exactly in whole
// nanoseconds plus a remainder, so the rate does not drift; a late thread catches up by
// calling the callback for every tick it missed.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/timer.h"

namespace platform {
namespace {

using steady = std::chrono::steady_clock;

// More ticks than this behind (the process was stopped, the machine suspended): the
// missed ticks are dropped and counting starts again from now, instead of a burst.
constexpr int64_t max_catch_up_ticks = 1000;

std::mutex lock;
std::condition_variable wake;
bool stop_requested = false;
std::thread worker;
bool exit_handler_installed = false;

void run(timer_callback callback, int32_t millihertz) {
    // Period = 10^12 / millihertz nanoseconds = whole + remainder / millihertz.
    constexpr int64_t ns_per_ks = 1'000'000'000'000;
    const int64_t whole = ns_per_ks / millihertz;
    const int64_t remainder = ns_per_ks % millihertz;
    steady::time_point due = steady::now();
    int64_t fraction = 0;
    auto advance = [&] {
        due += std::chrono::nanoseconds(whole);
        fraction += remainder;
        if (fraction >= millihertz) {
            fraction -= millihertz;
            due += std::chrono::nanoseconds(1);
        }
    };
    advance();
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        if (wake.wait_until(guard, due, [] { return stop_requested; })) return;
        guard.unlock();
        int64_t calls = 0;
        steady::time_point now = steady::now();
        while (due <= now) {
            callback();
            advance();
            if (++calls == max_catch_up_ticks) {
                due = steady::now();
                fraction = 0;
                advance();
                break;
            }
        }
        guard.lock();
    }
}

bool on_timer_thread() { return worker.joinable() && worker.get_id() == std::this_thread::get_id(); }

void stop_at_exit() {
    // exit() called from the callback itself cannot wait for its own thread.
    if (on_timer_thread()) {
        worker.detach();
        return;
    }
    timer_stop();
}

}  // namespace

void timer_start(timer_callback callback, int32_t millihertz) {
    timer_stop();
    if (!callback || millihertz <= 0) return;
    if (!exit_handler_installed) {
        exit_handler_installed = true;
        std::atexit(stop_at_exit);
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop_requested = false;
    }
    worker = std::thread(run, callback, millihertz);
}

void timer_stop() {
    if (!worker.joinable() || on_timer_thread()) return;
    {
        std::lock_guard<std::mutex> guard(lock);
        stop_requested = true;
    }
    wake.notify_all();
    worker.join();
}

}  // namespace platform
