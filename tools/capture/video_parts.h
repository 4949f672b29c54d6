// The video picture encoded in contiguous parts side by side. The show is rendered once:
// each video frame is kept as it came out (frame memory, palette, border: 64769 bytes) in a
// temporary file, and a team of lanes takes the parts in order, each lane composing its
// part's frames at the output size and feeding them to an ffmpeg of its own. Every part
// starts a new encoder, so it starts on a key frame, and the parts join without encoding
// again. With one part there is one encoder, fed while the show runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg.h"
#include "platform/vga_ports.h"

namespace capture {

// How a screen becomes output pixels: the bare frame memory, or the bordered 4:3 picture at
// `scale`, alone or centred at (x, y) on a black canvas_w x canvas_h.
struct picture_layout {
    bool raw = false;
    int scale = 2;
    int canvas_w = 0, canvas_h = 0;   // 0: no canvas, the picture's own size
    int x = 0, y = 0;
};

// The size of what compose_output makes.
void output_size(const picture_layout& layout, int& w, int& h);

// The screen as RGB triples in `out` (w x h from output_size); `scratch` holds the picture
// before it is placed on the canvas. Pixels outside the picture are black.
void compose_output(const picture_layout& layout, const platform::vga_ports& ports, const uint8_t* frame,
                    std::vector<uint8_t>& scratch, std::vector<uint8_t>& out);

class video_parts {
public:
    struct settings {
        std::string ffmpeg;
        std::string folder;          // where the kept frames and the parts go
        encoding enc;                // w and h are set from the layout
        picture_layout layout;
        std::string part_ending;     // "mp4", "nut", ...
        int lanes = 1;               // encoders at once
        int64_t part_frames = 0;     // frames per part; 0: the whole video in one part
        std::function<bool()> give_up;   // a wait on an encoder gives up when it says so
    };

    video_parts() = default;
    video_parts(const video_parts&) = delete;
    video_parts& operator=(const video_parts&) = delete;
    ~video_parts();

    bool start(const settings& s, std::string& error);
    // The next video frame: the screen as it stands. False (see error()) once a part failed.
    bool add(const platform::vga_ports& ports, const uint8_t* frame);
    // No more frames; the lanes finish the parts.
    void end_input();
    // Waits at most `ms` for every lane to finish; true once they have.
    bool wait_done(int ms);
    // After wait_done: writes the concat list of the parts in order. False with `error`
    // when a part failed or no frame came.
    bool write_list(const std::string& list, std::string& error);
    // Stops everything at once (an error elsewhere, an interrupt): no more parts, the
    // encoders ended without finishing their parts, lanes joined.
    void abort();

    int64_t frames_added() const { return added_; }
    int64_t frames_encoded() const { return encoded_.load(std::memory_order_relaxed); }
    int64_t parts() const;
    std::string error();

private:
    void lane();
    bool wait_frame(int64_t j);
    void set_failed(const std::string& why);
    std::string part_name(int64_t part) const;
    void join_lanes();

    settings s_;
    int store_ = -1;
    int64_t part_frames_ = 0;

    std::mutex m_;
    std::condition_variable changed_;
    int64_t added_ = 0;          // written by the show's thread, read under m_
    bool ended_ = false;
    bool failed_ = false;
    std::string error_;
    int lanes_running_ = 0;

    std::atomic<bool> aborted_{false};
    std::atomic<int64_t> next_part_{0};
    std::atomic<int64_t> encoded_{0};
    std::vector<std::thread> lanes_;
};

}  // namespace capture
