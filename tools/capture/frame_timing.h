// Which show frame each video frame shows at a chosen rate, the times and sizes the command
// line names, and the picture's place on a video canvas. All of it in integers, so that
// frame choices never drift with accumulated floating-point time.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

// The song is polled once per 1/70 s: poll k happens at song time k / 70.
constexpr int poll_rate = 70;

// Video frame j at `fps` frames a second (1..poll_rate) shows the screen of the last poll
// whose time is at most j / fps: poll floor(70 j / fps).
constexpr int64_t poll_of_video_frame(int64_t j, int fps) { return j * poll_rate / fps; }

// The video frame that shows poll k, or -1 when no video frame does (the poll is dropped):
// the first frame at or after the poll's time, if it is still before the next poll's.
constexpr int64_t video_frame_of_poll(int64_t k, int fps) {
    const int64_t j = (k * fps + poll_rate - 1) / poll_rate;
    return j * poll_rate < (k + 1) * fps ? j : -1;
}

// "90", "90.5", "1:30", "1:30.25" or "1:02:03" as milliseconds (at most three decimals).
bool parse_time(const std::string& text, int64_t& ms);
// The first poll at or after `ms`.
constexpr int64_t first_poll_at(int64_t ms) { return (ms * poll_rate + 999) / 1000; }

// The largest canvas: 8K. Every picture buffer of the capture (the PNG queue holds a few
// dozen) is this size at most, so memory stays within a few gigabytes.
constexpr int64_t max_canvas_side = 7680;
constexpr int64_t max_canvas_pixels = int64_t{7680} * 4320;

// "1920x1080" or one of the names 720p, 1080p, 1440p, 2160p (16:9 sizes); even sides, at
// most max_canvas_pixels.
bool parse_size(const std::string& text, int& w, int& h);

// Where the picture of `scale` output pixels per unit sits on a w x h canvas.
struct placement {
    int scale = 0;   // 0: the picture does not fit at all
    int x = 0, y = 0;
};
// The largest whole scale at which the bordered 4:3 picture fits into w x h, centred (on
// even offsets, so that 4:2:0 colour samples do not straddle the picture's edge).
placement fit_picture(int w, int h);

}  // namespace capture
