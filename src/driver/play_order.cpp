// Following a song through the show's start wait and scene thresholds, poll by poll, as
// the capture's clock hears it: after poll n (counted from 1) the status is that of the
// last tick whose first sound frame is before 630 n.
#include "driver/play_order.h"

#include <algorithm>

#include "driver/scenes.h"
#include "kit/kit.h"

namespace {

constexpr uint8_t border_blink = 66;

// The show's side of the polls: the start wait, then one poll per frame of each scene.
class show_follower {
public:
    explicit show_follower(play_order& out) : out_(out) {}

    bool done() const { return scene_ > 7; }

    void poll(uint32_t position, uint32_t row) {
        const int64_t k = polls_++;
        if (scene_ == 0) {
            // The start wait: until row 32 of position 0 or any later position, or until the
            // rows of position 0 start over.
            const bool restarted = position == 0 && row < last_row_;
            last_row_ = row;
            if (restarted || position != 0 || row >= 32) {
                out_.cue = restarted          ? start_cue::rows_restart
                           : position != 0 ? start_cue::later_position
                                           : start_cue::row_32;
                out_.wait_polls = polls_;
                scene_ = 1;
            }
            return;
        }
        scene_course& s = out_.scenes[scene_];
        if (s.first_poll < 0) s.first_poll = k;
        if (scene_ == 4 && (row & 63) == 0 && out_.lights < 5) ++out_.lights;
        if (position >= scene_threshold[scene_]) {
            s.last_poll = k;
            if (++scene_ > 7) {
                out_.ends = true;
                out_.polls = polls_;
            }
        }
    }

    int scene() const { return scene_; }
    int64_t polls() const { return polls_; }

private:
    play_order& out_;
    int scene_ = 0;
    int64_t polls_ = 0;
    uint32_t last_row_ = 0;
};

}  // namespace

play_order play_order_of(std::span<const uint8_t> xm, double longest_seconds) {
    play_order out;
    show_follower show(out);
    const int64_t longest_frames = static_cast<int64_t>(std::max(0.0, longest_seconds) * kit::sample_rate);
    int64_t tick_start = 0;              // the sound frame at which the next tick starts
    int64_t next_poll_end = sound_frames_per_poll;   // poll n hears the frames before 630 n
    uint32_t position = 0, row = 0;      // the status: the last tick heard
    bool walked = false;
    out.error = kit::walk_song(xm, out.outline, [&](const kit::walked_tick& t) {
        if (!walked) {
            out.first_heard.assign(static_cast<size_t>(std::max(0, out.outline.orders)), -1);
            walked = true;
        }
        // The polls before this tick is heard see the ticks before it.
        while (tick_start >= next_poll_end && !show.done()) {
            show.poll(position, row);
            next_poll_end += sound_frames_per_poll;
        }
        if (show.done()) return false;
        if (t.loops >= 1 && !out.came_round) {
            out.came_round = true;
            out.came_back_to = t.position;
        }
        if (t.loops >= 2 || tick_start >= longest_frames) return false;
        position = static_cast<uint32_t>(t.position);
        row = static_cast<uint32_t>(t.row);
        if (t.position >= 0 && static_cast<size_t>(t.position) < out.first_heard.size() &&
            out.first_heard[static_cast<size_t>(t.position)] < 0)
            out.first_heard[static_cast<size_t>(t.position)] = tick_start;
        for (const kit::sync_event& e : t.syncs) {
            ++out.syncs_heard;
            if (e.value == border_blink) ++out.blinks_heard;
        }
        tick_start += t.frames;
        return true;
    }, true);
    if (out.error != 0) return out;
    if (!show.done() && !out.came_round && tick_start < longest_frames) {
        // The library stopped: the status holds still from here, and each scene still
        // draws a frame, so the scenes whose thresholds it has passed end one by one.
        out.song_stops = true;
        for (int i = 0; i < 8 && !show.done(); ++i) show.poll(position, row);
    }
    if (!out.ends) {
        out.stuck_scene = show.scene();
        out.polls = show.polls();
        if (show.scene() == 0) out.cue = start_cue::never;
    }
    return out;
}

std::string never_ends_reason(const play_order& order, double longest_seconds) {
    if (order.ends) return "";
    if (order.error != 0) return std::string("the song cannot be played: ") + kit::error_message(order.error);
    if (order.stuck_scene == 0) return "position 0 never gets to row 32, so the pictures never start";
    const uint32_t wanted = scene_threshold[order.stuck_scene];
    int first = -1, last = -1;
    for (size_t p = 0; p < order.first_heard.size(); ++p)
        if (order.first_heard[p] >= 0) {
            if (first < 0) first = static_cast<int>(p);
            last = static_cast<int>(p);
        }
    const std::string reason = "the song never reaches position " + std::to_string(wanted);
    const std::string played = first == last ? "position " + std::to_string(first)
                                             : "positions " + std::to_string(first) + " to " + std::to_string(last);
    const std::string scene = ", so scene " + std::to_string(order.stuck_scene) + " plays on for ever";
    if (order.song_stops)
        return reason + (first < 0 ? std::string(" (it stops playing at once)") : " (it stops playing after " + played + ")") +
               scene;
    if (order.came_round)
        return reason + " (it plays " + played + ", then goes back to position " +
               std::to_string(order.came_back_to) + ")" + scene;
    return "the song does not reach position " + std::to_string(wanted) + " within " +
           poll_time(static_cast<int64_t>(longest_seconds * polls_per_second)) + " of song (it plays " + played +
           " by then)";
}
