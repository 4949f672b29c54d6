// PNG frames written by worker threads: the show hands each screen over as it stands (the
// frame memory, the DAC and the border register, 64769 bytes) and goes on; a worker lays
// the picture out and encodes it. The pictures are palette pictures whenever the screen's
// colours fit in one, which makes them quick to encode and small.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "png.h"
#include "video_parts.h"

namespace capture {

// libdeflate's level for the frames: measured on the show's frames, level 6 gives files a
// little smaller than zlib's best at a tenth of the time; higher levels cost several
// times more for a few percent.
constexpr int png_frame_level = 6;

// A worker's buffers for screen_png, kept from frame to frame.
struct screen_scratch {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> canvas;
};

// The PNG file of the screen laid out as `layout` says: the same pixels compose_output
// makes, as a palette picture where they fit in one, as RGB otherwise.
const std::vector<uint8_t>& screen_png(png::encoder& encoder, const picture_layout& layout,
                                       const platform::vga_ports& ports, const uint8_t* frame,
                                       screen_scratch& scratch);

class png_queue {
public:
    // `workers` threads (at least 1); at most 2 * workers screens wait at a time.
    png_queue(int workers, const picture_layout& layout);
    png_queue(const png_queue&) = delete;
    png_queue& operator=(const png_queue&) = delete;
    ~png_queue();

    // Queues the screen for `path`; waits while the queue is full. False when an earlier
    // picture could not be written (see error()).
    bool add(std::string path, const platform::vga_ports& ports, const uint8_t* frame);
    // Waits until every queued picture is written; false when one could not be.
    bool finish();
    const std::string& error() const { return error_; }

private:
    struct job {
        std::string path;
        std::vector<uint8_t> frame;
        uint8_t dac[256][3];
        uint8_t border;
    };
    void work();

    picture_layout layout_;
    std::mutex lock_;
    std::condition_variable has_job_;
    std::condition_variable has_room_;
    std::deque<job> jobs_;
    std::vector<std::vector<uint8_t>> spare_;   // frame buffers of written jobs, used again
    size_t limit_;
    int busy_ = 0;
    bool stopping_ = false;
    std::string error_;
    std::vector<std::thread> threads_;
};

}  // namespace capture
