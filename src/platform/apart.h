// Work run where its crash cannot take the program down: in a child process on platforms
// that have them. The music library runs there on a song before the program plays it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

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
    bool stopped = false;    // the caller's watch ended it
    int64_t notes[apart_note_count] = {};
};

// `work` run in a child process with standard output and error on /dev/null. The child
// shares nothing with the program but the notes; it ends when `work` returns, without
// running exit handlers. start_apart starts it on the calling thread and returns at once
// (nullptr where nothing can run apart); finish_apart waits for it at most
// `seconds_allowed` and says how it ended, giving `watch`, when there is one, the notes as
// they stand every few milliseconds (the work is ended at once when it returns false). A
// child dropped without finish_apart is ended and its process reaped.
class apart_child;
struct apart_child_end {
    void operator()(apart_child* child) const;
};
using apart_child_ptr = std::unique_ptr<apart_child, apart_child_end>;
using apart_watch = std::function<bool(const int64_t* notes)>;

apart_child_ptr start_apart(const std::function<void(apart_notes)>& work);
apart_result finish_apart(apart_child_ptr child, int seconds_allowed, const apart_watch& watch = {});

}  // namespace platform
