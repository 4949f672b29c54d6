// The parts of the child processes' handling that both systems share: the waits' bound and
// the search of PATH. Each system's calls stay in its own child_process file.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "ffmpeg.h"

namespace capture {

using wait_clock = std::chrono::steady_clock;

// When a wait's time bound passes, if it has one.
struct deadline {
    explicit deadline(const wait_rules& r)
        : bounded(r.timeout_ms >= 0),
          at(wait_clock::now() + std::chrono::milliseconds(r.timeout_ms < 0 ? 0 : r.timeout_ms)) {}
    bool passed() const { return bounded && wait_clock::now() >= at; }
    bool bounded;
    wait_clock::time_point at;
};

// How often a wait looks at the rules, in ms.
constexpr int look_ms = 50;

// Whether the rules end a wait now: its bound passed (`timed_out` set) or it is given up
// (`given_up` set).
inline bool wait_ends(const deadline& until, const wait_rules& rules, bool& timed_out, bool& given_up) {
    if (until.passed()) timed_out = true;
    else if (rules.give_up && rules.give_up()) given_up = true;
    return timed_out || given_up;
}

// Closes our end of a pipe (a file descriptor; on Windows a handle) if it is open, and marks
// it closed: each system's own.
void close_end(int& end);

// How a system's PATH reads: the separator of its folders, that of a folder and a name, what
// an empty entry stands for ("": nothing), whether an entry may stand in quotes.
struct path_rules {
    char separator;
    char slash;
    const char* empty_entry;
    bool quoted_entries;
};

// The first "folder<slash>name" of `path_list`, in order, that `usable` takes; "" when none.
std::string search_path(const std::string& name, const char* path_list, const path_rules& rules,
                        const std::function<bool(const std::string&)>& usable);

}  // namespace capture
