// The longest capture: --max-seconds of show. The song is followed in play order while the
// show plays (on a thread of its own, so the capture does not wait for it); when the show
// would not end by itself within the limit, the capture stops there as with --to-frame,
// and a warning says why.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "options.h"

namespace capture {

struct song_limit {
    bool applies = false;     // the frames end at the limit
    int64_t last_poll = -1;   // the last poll written when it applies
    std::string warning;      // why, for standard error
    int64_t show_polls = -1;  // the polls of the whole show when it ends by itself; -1: not known
    int64_t scene_first_poll[8] = {-1, -1, -1, -1, -1, -1, -1, -1};   // where scenes 1..7 start
};

// Follows the song of the data folder for the limit of `o`.
class song_limit_check {
public:
    song_limit_check() = default;
    song_limit_check(const song_limit_check&) = delete;
    song_limit_check& operator=(const song_limit_check&) = delete;
    ~song_limit_check();

    // Reads the song at once and follows it on a thread; where --from-frame lies at or
    // past the limit the song is followed at once, and false with `error` set when the
    // show would reach the limit before the first frame written.
    bool start(const options& o, std::string& error);
    // The polls of the limit: the answer is needed before poll limit_polls() - 1 is done.
    int64_t limit_polls() const { return limit_polls_; }
    // Whether the answer is known (at once when no song needed following).
    bool ready() const;
    // The answer; waits for the song to be followed.
    const song_limit& result();
    // The polls of the whole show, when the song has been followed and the show ends by
    // itself; else -1. Does not wait.
    int64_t show_polls();

private:
    int64_t limit_polls_ = 0;
    std::future<song_limit> pending_;
    song_limit result_;
};

}  // namespace capture
