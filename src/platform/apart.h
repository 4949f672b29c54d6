// Work run where its crash cannot take the program down: in a child process on platforms
// that have them. The music library runs there on a song before the program plays it.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Numbers the work leaves for the caller (where it had got to), readable after it ends.
constexpr int apart_note_count = 4;
using apart_notes = volatile int64_t*;

struct apart_result {
    bool ran = false;        // the work ran in a process of its own (false: this platform
                             // cannot, and nothing was run)
    bool finished = false;   // it returned
    int signal = 0;          // the signal that ended it, 0 for none
    int status = 0;          // its exit status when it exited without returning (a
                             // sanitizer's report of a fault, say)
    bool timed_out = false;  // it was still running after the time allowed and was ended
    int64_t notes[apart_note_count] = {};
};

// Runs `work` in a child process with standard output and error on /dev/null, waits for it
// at most `seconds_allowed`, and says how it ended. The child shares nothing with the
// program but the notes; it ends when `work` returns, without running exit handlers.
apart_result run_apart(const std::function<void(apart_notes)>& work, int seconds_allowed);

}  // namespace platform
