// The system's own wait on an address: it compares the word and sleeps in one step, so a
// change made meanwhile is never missed.
#include "word_wait.h"

#include <windows.h>

namespace word_wait {

void wait(const std::atomic<uint32_t>& word, uint32_t old) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    WaitOnAddress(const_cast<std::atomic<uint32_t>*>(&word), &old, sizeof old, INFINITE);
}
void wake_one(std::atomic<uint32_t>& word) { WakeByAddressSingle(&word); }
void wake_all(std::atomic<uint32_t>& word) { WakeByAddressAll(&word); }

}  // namespace word_wait
