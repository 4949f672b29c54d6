// Following the growing WAV file: new bytes are read as they come (the kit only appends to
// the data and rewrites the header at the end), a short sleep when there are none yet.
#include "sound_lane.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace capture {

namespace {
// The feed counts in offsets into the sample data and adds these 44 bytes only when it asks the
// file for its size or reads from it.
constexpr uint64_t header_bytes = 44;
constexpr uint64_t frame_bytes = 4;   // 16-bit stereo
}  // namespace

// Setting failed_ and notifying wakes the feed from either of its waits, so the join does not
// depend on set_first() or finish() having been called. The encoder is stopped only after the
// join, because the feed writes to it.
sound_lane::~sound_lane() {
    {
        std::lock_guard<std::mutex> lock(m_);
        failed_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    encoder_.stop();   // nothing left once finish() has run; else the sound is given up
}

bool sound_lane::start(const std::string& ffmpeg, const std::string& wav, const std::string& out,
                       const std::vector<std::string>& codec, uint64_t limit, std::string& error,
                       const std::string& log) {
    wav_ = wav;
    limit_ = limit;
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y", "-f", "s16le", "-ar", "44100",
                                  "-ac", "2", "-i", "pipe:0", "-vn"};
    a.insert(a.end(), codec.begin(), codec.end());
    a.push_back("file:" + out);
    // The encoder runs before the thread exists, since feed() writes to it without asking whether
    // it was started; on failure there is no thread to join.
    if (!encoder_.start(ffmpeg, a, true, error, false, log)) return false;
    thread_ = std::thread([this] { feed(); });
    return true;
}

// The first call decides the start; later calls change nothing, because the feed may already have
// taken first_.
void sound_lane::set_first(uint64_t frame) {
    std::lock_guard<std::mutex> lock(m_);
    if (first_known_) return;
    first_ = frame;
    first_known_ = true;
    changed_.notify_all();
}

int sound_lane::finish(uint64_t end, const wait_rules& rules) {
    {
        std::lock_guard<std::mutex> lock(m_);
        end_ = end;
        end_known_ = true;
        // When no video frame was ever written the span becomes empty (first equals end), and the
        // feed is released from its first wait.
        if (!first_known_) {
            first_ = end;
            first_known_ = true;
        }
        changed_.notify_all();
    }
    // The join comes before the encoder's finish because the feed is still writing until then, and
    // m_ is not held across it because the feed takes that lock itself.
    if (thread_.joinable()) thread_.join();
    const int status = encoder_.finish(rules);
    std::lock_guard<std::mutex> lock(m_);
    // A failed feed outranks the exit status: ffmpeg can end with 0 on input that was cut short.
    return failed_ ? -1 : status;
}

void sound_lane::feed() {
    uint64_t at = 0;   // the next byte of the data to feed
    {
        std::unique_lock<std::mutex> lock(m_);
        changed_.wait(lock, [this] { return first_known_ || failed_; });
        if (failed_) return;
        at = first_ * frame_bytes;
    }
    // The kit makes the file when the show starts its sound.
    int fd = -1;
    std::vector<uint8_t> buffer(1 << 18);
    for (;;) {
        if (fd < 0) fd = open(wav_.c_str(), O_RDONLY | O_CLOEXEC);
        bool ended = false;
        uint64_t end = 0;
        {
            // ended is read before the file's size. Once it is true the WAV is complete, so the
            // size taken afterwards is final and no last samples are missed.
            std::unique_lock<std::mutex> lock(m_);
            if (failed_) break;
            ended = end_known_;
            // A frame count whose bytes would not fit in 64 bits becomes UINT64_MAX, which here
            // means no end of its own.
            end = end_ < UINT64_MAX / frame_bytes ? end_ * frame_bytes : UINT64_MAX;
        }
        struct stat st {};
        const uint64_t size = fd >= 0 && fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > header_bytes
                                  ? static_cast<uint64_t>(st.st_size) - header_bytes
                                  : 0;
        const uint64_t cap = limit_ < UINT64_MAX / frame_bytes ? limit_ * frame_bytes : UINT64_MAX;
        // Until the end is known, whatever has been written may be fed; afterwards the smaller of
        // end and size counts. With 1000 data bytes and an end at frame 200, the feed stops at
        // byte 800.
        const uint64_t limit = std::min(cap, ended ? std::min(end, size) : size);
        // Caught up: this is the finish once the end is known, else a wait of 20 ms at most, as
        // the growth of the file notifies nobody.
        if (at >= limit) {
            if (ended) break;
            std::unique_lock<std::mutex> lock(m_);
            changed_.wait_for(lock, std::chrono::milliseconds(20));
            continue;
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>(limit - at, buffer.size()));
        const ssize_t n = pread(fd, buffer.data(), want, static_cast<off_t>(header_bytes + at));
        if (n < 0 && errno == EINTR) continue;
        // A read of nothing is a failure, since the size just taken says there are bytes at this
        // place. A short read is fine: the next round goes on from where it ended.
        if (n <= 0 || !encoder_.write(buffer.data(), static_cast<size_t>(n))) {
            std::lock_guard<std::mutex> lock(m_);
            failed_ = true;
            break;
        }
        at += static_cast<uint64_t>(n);
    }
    if (fd >= 0) close(fd);
}

}  // namespace capture
