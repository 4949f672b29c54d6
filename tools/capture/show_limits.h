// Which polls a capture writes, and where the show stops: the range of the options (a
// scene's start once it comes), the --max-seconds limit once the song has been followed,
// and a signal, after which the show stops at the frame it is on.
#pragma once

#include <cstdint>

#include "options.h"
#include "progress.h"
#include "song_limit.h"

namespace capture {

class show_limits {
public:
    void start(const options& o, song_limit_check* check);

    // Whether anything is written for poll k.
    bool writes(int64_t k) const { return k >= from_ && (to_ < 0 || k <= to_) && (stop_after_ < 0 || k <= stop_after_); }
    // With --scene: a show of `scene` at poll k; the first of the scene starts the range.
    void show_of_scene(int64_t k, int scene);
    bool waiting_for_scene() const { return from_scene_ > 0 && !scene_found_; }
    // At each poll: takes the limit's answer when it is due, and notices a signal (the show
    // stops after this poll; `what_happens` says what becomes of the outputs). True when
    // the show is to stop after poll k.
    bool poll(int64_t k, progress_line& line, const char* what_happens);
    // After the show: where the range starts (a scene that never came: where it ended).
    void show_ended(int64_t polls_done);

    int64_t from() const { return from_; }
    int64_t to() const { return to_; }   // -1: to the end
    bool has_range() const { return from_ > 0 || to_ >= 0 || from_scene_ > 0; }
    bool interrupted() const { return stop_after_ >= 0; }
    int64_t stopped_after() const { return stop_after_; }
    bool limit_applied() const { return limit_applied_; }
    // Whether the show was stopped at the limit (rather than ending before it).
    bool stopped_at_limit(int64_t polls_done) const {
        return limit_applied_ && stop_after_ < 0 && to_ >= 0 && polls_done > to_;
    }

private:
    void apply_song_limit(progress_line& line);

    int64_t from_ = 0;
    int64_t to_ = -1;
    int from_scene_ = 0;
    int64_t seconds_ms_ = -1;
    bool scene_found_ = false;
    int64_t stop_after_ = -1;             // a signal stopped the show after this poll
    song_limit_check* check_ = nullptr;   // until its answer is taken
    bool limit_applied_ = false;
};

}  // namespace capture
