// Waiting for another thread that usually answers within microseconds: spin on the atomic
// for a short while, then sleep on it (std::atomic::wait) until it changes.
//
// A step of the spin is a compiler barrier only. The processor's spin-wait hint (pause) is
// left out on purpose: under a hypervisor a run of them can make the host take the
// processor away from the spinning thread, which then comes back long after the other
// thread has answered. The spin lasts a fixed time rather than a count of steps, so that it
// covers the same gaps on any processor; the clock is read only every few dozen steps.
#pragma once

#include <atomic>
#include <chrono>

namespace spin_wait {

// One step of a busy wait.
inline void relax() { asm volatile("" ::: "memory"); }

// Long enough to cover the gaps between the passes of a frame and between frames (the
// workers) and a producer thread that is a tick behind (the music mixed ahead), short
// enough that an idle thread soon stops taking a processor.
constexpr auto spin_time = std::chrono::milliseconds(2);

// Waits until `ready(value)` holds for a value loaded from `word` (acquire) and returns
// that value. `ready` may look at other state too, as long as whoever changes that state
// also changes `word` or notifies it.
template <typename T, typename Ready>
T until(const std::atomic<T>& word, Ready ready) {
    T now = word.load(std::memory_order_acquire);
    if (ready(now)) return now;
    const auto give_up = std::chrono::steady_clock::now() + spin_time;
    for (int i = 1;; ++i) {
        relax();
        now = word.load(std::memory_order_acquire);
        if (ready(now)) return now;
        if (i % 64 == 0 && std::chrono::steady_clock::now() > give_up) {
            word.wait(now, std::memory_order_acquire);
            now = word.load(std::memory_order_acquire);
            if (ready(now)) return now;
        }
    }
}

}  // namespace spin_wait
