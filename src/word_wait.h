// Sleeping on an atomic word until it changes, and waking whoever sleeps on it: the
// system's side (word_wait.cpp: std::atomic's own wait and notify, a futex on Linux;
// word_wait_windows.cpp: WaitOnAddress, since the C++ library there sleeps on a shared
// condition variable it can miss a wake-up from).
#pragma once

#include <atomic>
#include <cstdint>

namespace word_wait {

// Returns once `word` may no longer hold `old` (the caller looks again: it may return
// early).
void wait(const std::atomic<uint32_t>& word, uint32_t old);
void wake_one(std::atomic<uint32_t>& word);
void wake_all(std::atomic<uint32_t>& word);

}  // namespace word_wait
