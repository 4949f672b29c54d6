// The range of polls written, the limit and the stop at a signal.
#include "show_limits.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "driver/play_order.h"
#include "frame_timing.h"
#include "interrupt.h"
#include "platform/headless.h"

namespace capture {

void show_limits::start(const options& o, song_limit_check* check) {
    from_ = o.from_frame;
    to_ = o.to_frame;
    from_scene_ = o.from_scene;
    seconds_ms_ = o.seconds_ms;
    check_ = check;
    // With --scene nothing is written until the scene's first show says from where.
    if (from_scene_ > 0) from_ = std::numeric_limits<int32_t>::max();
}

void show_limits::show_of_scene(int64_t k, int scene) {
    if (from_scene_ == 0 || scene_found_ || scene < from_scene_) return;
    scene_found_ = true;
    from_ = k;
    // --seconds from here, within the limit a looping song set.
    if (seconds_ms_ >= 0) {
        const int64_t last = k + first_poll_at(seconds_ms_) - 1;
        to_ = to_ >= 0 ? std::min(to_, last) : last;
    }
}

bool show_limits::poll(int64_t k, progress_line& line, const char* what_happens) {
    if (check_ && (k + 1 >= check_->limit_polls() || check_->ready())) apply_song_limit(line);
    if (stop_after_ < 0 && interrupt_signal() != 0) {
        // The show stops after this poll's frame, as at --to-frame: a waiting key ends it.
        stop_after_ = k;
        headless::set_key_waiting_from_frame(headless::frames_presented());
        line.clear();
        std::fprintf(stderr, "capture: %s: the show stops at frame %" PRId64 " (%s)%s\n",
                     signal_name(interrupt_signal()), k, poll_time(k + 1).c_str(), what_happens);
        std::fflush(stderr);
    }
    return k == to_ || k == stop_after_;
}

// The limit's answer: when it applies, the frames end at it as at --to-frame (or sooner,
// where --seconds ends them first).
void show_limits::apply_song_limit(progress_line& line) {
    const song_limit& limit = check_->result();
    check_ = nullptr;
    if (!limit.applies) return;
    limit_applied_ = true;
    to_ = to_ >= 0 ? std::min(to_, limit.last_poll) : limit.last_poll;
    line.clear();
    std::fprintf(stderr, "capture: warning: %s\n", limit.warning.c_str());
}

void show_limits::show_ended(int64_t polls_done) {
    // A scene that never came: nothing was written, from where the show ended.
    if (waiting_for_scene()) from_ = polls_done;
}

}  // namespace capture
