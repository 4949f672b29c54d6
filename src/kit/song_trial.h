// A song being played through in a child process (judge_song_ahead), followed tick by tick:
// how far the child has got, and what came of it once it is over. A player following the
// trial plays a tick only once the trial has got far enough past it (player.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/song_check.h"

namespace kit {

struct song_trial {
    song_trial() = default;
    song_trial(const song_trial&) = delete;
    song_trial& operator=(const song_trial&) = delete;
    // A trial dropped while its child runs ends the child (the waiting thread's watch sees
    // `quit`) and waits for the thread.
    ~song_trial();

    // The child has played through `played` ticks without fault.
    void advance(int64_t played);
    // The trial is over: the song passed, or `answer.refusal` says why it did not.
    void conclude(const song_check& answer);
    // Waits until the child has played through `played` ticks or the trial is over; false
    // when it is over with a refusal.
    bool reaches(int64_t played);
    // The refusal once the trial has one; "" until then and when it has none.
    std::string refusal();

    // What was tried: the memo's key.
    std::vector<uint8_t> bytes;
    double seconds = 0;
    bool muted = false;

    enum : int { running, passed, refused };
    std::atomic<int> state{running};
    std::atomic<int64_t> ticks{0};   // ticks the child has played through
    std::atomic<bool> quit{false};
    std::mutex lock;                 // over `verdict`, and the waits on `moved`
    std::condition_variable moved;
    song_check verdict;              // set before `state` leaves running

    std::thread waiter;              // waits for the child, when one runs
};

}  // namespace kit
