// Waiting for another thread that usually answers within microseconds: spin on the atomic
// for a few thousand steps, then sleep on it (word_wait.h: a futex on Linux) until it changes.
//
// A step of the spin is a compiler barrier only. The processor's spin-wait hint (pause) is
// left out on purpose: under a hypervisor a run of them can make the host take the
// processor away from the spinning thread, which then comes back long after the other
// thread has answered. The spin is a count of steps, a few microseconds, and never reads
// a clock: a thread with nothing to do soon sleeps and leaves its processor to others.
#pragma once

#include <atomic>

#include "word_wait.h"

namespace spin_wait {

// One step of a busy wait.
inline void relax() { asm volatile("" ::: "memory"); }

// Steps of the spin before sleeping.
constexpr int spin_steps = 4096;

// Waits until `ready(value)` holds for a value loaded from `word` (acquire) and returns
// that value. `ready` may look at other state too, as long as whoever changes that state
// also changes `word` or notifies it.
template <typename Ready>
uint32_t until(const std::atomic<uint32_t>& word, Ready ready) {
    uint32_t now = word.load(std::memory_order_acquire);
    for (int i = 0; !ready(now); ++i) {
        if (i < spin_steps) {
            relax();
        } else {
            word_wait::wait(word, now);
        }
        now = word.load(std::memory_order_acquire);
    }
    return now;
}

}  // namespace spin_wait
