// The PNG worker threads. Each file is complete in itself, so the order in which workers
// finish does not change any byte written.
#include "png_queue.h"

#include <cerrno>
#include <cstring>

#include "png.h"

namespace capture {

png_queue::png_queue(int workers) : limit_(static_cast<size_t>(workers < 1 ? 1 : workers) * 2) {
    for (int i = 0; i < (workers < 1 ? 1 : workers); ++i) threads_.emplace_back([this] { work(); });
}

png_queue::~png_queue() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    has_job_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool png_queue::add(std::string path, int w, int h, const std::vector<uint8_t>& rgb) {
    std::unique_lock<std::mutex> hold(lock_);
    has_room_.wait(hold, [this] { return jobs_.size() < limit_ || !error_.empty(); });
    if (!error_.empty()) return false;
    jobs_.push_back(job{std::move(path), w, h, rgb});
    hold.unlock();
    has_job_.notify_one();
    return true;
}

bool png_queue::finish() {
    std::unique_lock<std::mutex> hold(lock_);
    has_room_.wait(hold, [this] { return (jobs_.empty() && busy_ == 0) || !error_.empty(); });
    return error_.empty();
}

void png_queue::work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        has_job_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;   // stopping, nothing left
        job j = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        hold.unlock();
        has_room_.notify_all();
        std::string why;
        const bool written = png::write_rgb(j.path, j.w, j.h, j.rgb, &why);
        hold.lock();
        --busy_;
        if (!written && error_.empty()) error_ = why;
        has_room_.notify_all();
    }
}

}  // namespace capture
