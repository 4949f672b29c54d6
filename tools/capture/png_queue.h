// PNG frames written by a few worker threads: encoding a frame at zlib's best level takes
// far longer than drawing it, so the show hands each composed picture over and goes on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace capture {

class png_queue {
public:
    // `workers` threads (at least 1); at most 2 * workers pictures wait at a time.
    explicit png_queue(int workers);
    png_queue(const png_queue&) = delete;
    png_queue& operator=(const png_queue&) = delete;
    ~png_queue();

    // Queues one picture for `path`; waits while the queue is full. False when an earlier
    // picture could not be written (see error()).
    bool add(std::string path, int w, int h, const std::vector<uint8_t>& rgb);
    // Waits until every queued picture is written; false when one could not be.
    bool finish();
    const std::string& error() const { return error_; }

private:
    struct job {
        std::string path;
        int w;
        int h;
        std::vector<uint8_t> rgb;
    };
    void work();

    std::mutex lock_;
    std::condition_variable has_job_;
    std::condition_variable has_room_;
    std::deque<job> jobs_;
    size_t limit_;
    int busy_ = 0;
    bool stopping_ = false;
    std::string error_;
    std::vector<std::thread> threads_;
};

}  // namespace capture
