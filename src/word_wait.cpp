/*
 * Forwards to std::atomic; acquire order lets a woken caller see writes released before the
 * change.
 */
#include "word_wait.h"

namespace word_wait {

void wait(const std::atomic<uint32_t>& word, uint32_t old) { word.wait(old, std::memory_order_acquire); }
void wake_one(std::atomic<uint32_t>& word) { word.notify_one(); }
void wake_all(std::atomic<uint32_t>& word) { word.notify_all(); }

}  // namespace word_wait
