// The PNG worker threads. Each file is complete in itself, so the order in which workers
// finish does not change any byte written.
#include "png_queue.h"

#include <cerrno>
#include <cstring>

#include "platform/screen_layout.h"
#include "platform/video.h"

namespace capture {

// The result is the encoder's own buffer, passed on by reference: write or copy it before the
// encoder is used again.
const std::vector<uint8_t>& screen_png(png::encoder& encoder, const picture_layout& layout,
                                       const platform::vga_ports& ports, const uint8_t* frame,
                                       screen_scratch& scratch) {
    uint8_t palette[256][3];
    for (int i = 0; i < 256; ++i) {
        const uint32_t v = ports.dac_rgb(i);
        // The DAC colour is packed with red on top: 0xFF8040 becomes 255, 128, 64.
        palette[i][0] = static_cast<uint8_t>(v >> 16);
        palette[i][1] = static_cast<uint8_t>(v >> 8);
        palette[i][2] = static_cast<uint8_t>(v);
    }
    bool used[256] = {};
    for (int i = 0; i < platform::frame_bytes; ++i) used[frame[i]] = true;
    // The bare frame memory only without a canvas, as compose_output lays it out.
    const bool raw = layout.raw && layout.canvas_w == 0;
    // The border is drawn around the picture, so its colour is needed even when no pixel of the
    // frame has it.
    if (!raw) used[ports.border()] = true;
    // Around a picture on a canvas the pixels are black: an index the screen shows as
    // black already, or one it does not use, which the PNG's palette makes black.
    int black = -1;
    if (layout.canvas_w > 0) {
        // A black already on the screen is preferred, as it costs no palette entry. If indices 0
        // to 99 are used and none is black, the second loop picks 100.
        for (int i = 0; i < 256 && black < 0; ++i)
            if (used[i] && palette[i][0] == 0 && palette[i][1] == 0 && palette[i][2] == 0) black = i;
        for (int i = 0; i < 256 && black < 0; ++i)
            if (!used[i]) black = i;
        if (black < 0) {   // all 256 shown and none of them black: more colours than a palette holds
            compose_output(layout, ports, frame, scratch.pixels, scratch.canvas);
            int w = 0, h = 0;
            output_size(layout, w, h);
            return encoder.rgb(w, h, scratch.canvas.data());
        }
        // Only an unused entry may be overwritten; changing a used one would recolour the picture.
        // This is the local copy, so the DAC keeps its value.
        if (!used[black]) palette[black][0] = palette[black][1] = palette[black][2] = 0;
        used[black] = true;
    }
    // Cuts unused entries off the end only, because pixels refer to colours by index: with 31 the
    // highest used, 32 are written. The frame marks at least one index, so the loop stops.
    int colours = 256;
    while (!used[colours - 1]) --colours;

    int w = 0, h = 0;
    if (raw) {
        w = platform::frame_width;
        h = platform::frame_height;
        scratch.pixels.assign(frame, frame + platform::frame_bytes);
    } else {
        platform::compose_indices(ports.border(), frame, layout.scale, scratch.pixels, w, h, true);
    }
    if (layout.canvas_w == 0) return encoder.indexed(w, h, scratch.pixels.data(), &palette[0][0], colours);

    const size_t canvas = static_cast<size_t>(layout.canvas_w) * static_cast<size_t>(layout.canvas_h);
    scratch.canvas.assign(canvas, static_cast<uint8_t>(black));
    // The picture must lie within the canvas, as nothing is clipped here. With canvas_w 1920, x
    // 160 and y 60, row 0 starts at byte 60 * 1920 + 160 = 115360.
    for (int r = 0; r < h; ++r)
        std::memcpy(scratch.canvas.data() + static_cast<size_t>(layout.y + r) * static_cast<size_t>(layout.canvas_w) +
                        static_cast<size_t>(layout.x),
                    scratch.pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(w), static_cast<size_t>(w));
    return encoder.indexed(layout.canvas_w, layout.canvas_h, scratch.canvas.data(), &palette[0][0], colours);
}

png_queue::png_queue(int workers, const picture_layout& layout)
    : layout_(layout), limit_(static_cast<size_t>(workers < 1 ? 1 : workers) * 2) {
    for (int i = 0; i < (workers < 1 ? 1 : workers); ++i) threads_.emplace_back([this] { work(); });
}

png_queue::~png_queue() {
    {
        // Set under the lock so that a worker about to wait cannot miss the wake-up. Workers
        // return only once the queue is empty, so screens still waiting are written before the
        // joins end.
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    has_job_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool png_queue::add(std::string path, const platform::vga_ports& ports, const uint8_t* frame) {
    std::unique_lock<std::mutex> hold(lock_);
    // An error also ends the wait, so the show does not hang on a full queue after a failed write.
    has_room_.wait(hold, [this] { return jobs_.size() < limit_ || !error_.empty(); });
    if (!error_.empty()) return false;
    jobs_.emplace_back();
    job& j = jobs_.back();
    j.path = std::move(path);
    // A used buffer already has the right capacity, so the copy below needs no new allocation.
    if (!spare_.empty()) {
        j.frame = std::move(spare_.back());
        spare_.pop_back();
    }
    // Copied while the lock is held: the caller may change its frame as soon as this returns, and
    // a worker may take the job, ending the use of j, once the lock is released.
    j.frame.assign(frame, frame + platform::frame_bytes);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) j.dac[i][c] = ports.dac(i, c);
    j.border = ports.border();
    hold.unlock();
    has_job_.notify_one();
    return true;
}

bool png_queue::finish() {
    std::unique_lock<std::mutex> hold(lock_);
    // Both tests are needed, since a job leaves the queue before its file is written. After an
    // error this returns at once, with other jobs perhaps still running.
    has_room_.wait(hold, [this] { return (jobs_.empty() && busy_ == 0) || !error_.empty(); });
    return error_.empty();
}

void png_queue::work() {
    // Each worker has its own encoder, buffers and registers, so pictures are made without the
    // lock.
    png::encoder encoder(png_frame_level);
    screen_scratch scratch;
    platform::vga_ports ports;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        has_job_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;   // stopping, nothing left
        job j = std::move(jobs_.front());
        jobs_.pop_front();
        // Raised in the same hold of the lock as the removal, so finish() cannot see an empty
        // queue and no busy worker while this job is unwritten.
        ++busy_;
        hold.unlock();
        has_room_.notify_all();
        // The registers set as the display sets them.
        ports.out(0x3C8, 0);
        // The DAC moves to the next colour after every third write, so red, green and blue must go
        // in this order.
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) ports.out(0x3C9, j.dac[i][c]);
        // Reading this port makes the next write to 0x3C0 an index; without it the border value
        // could be taken for one.
        ports.in(0x3DA);
        ports.out(0x3C0, 0x31);
        ports.out(0x3C0, j.border);
        std::string why;
        const bool written = png::write_file(j.path, screen_png(encoder, layout_, ports, j.frame.data(), scratch), &why);
        hold.lock();
        --busy_;
        spare_.push_back(std::move(j.frame));
        // The first error is kept and not changed again; workers go on with the jobs left.
        if (!written && error_.empty()) error_ = why;
        has_room_.notify_all();
    }
}

}  // namespace capture
