// Timer seam: run a callback at a fixed rate. Live: a thread on a steady clock.
// Headless: stepped by whoever owns the virtual clock.
#pragma once

#include <cstdint>

namespace platform {

using timer_callback = void (*)();

// Calls `callback` `millihertz` / 1000 times a second until timer_stop.
void timer_start(timer_callback callback, int32_t millihertz);
void timer_stop();

}  // namespace platform
