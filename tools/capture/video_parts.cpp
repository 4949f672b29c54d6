// The parallel video parts: the kept frames, the lanes and their encoders.
#include "video_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/screen_layout.h"
#include "platform/video.h"
#include "yuv_picture.h"

namespace capture {

namespace {

// One kept frame: the frame memory, the 256 DAC entries (6-bit red, green, blue) and the
// border register.
constexpr size_t dac_bytes = 256 * 3;
// The fixed size lets frame j be found at j * record_bytes, so lanes can read different parts of
// the store at once without an index.
constexpr size_t record_bytes = platform::frame_bytes + dac_bytes + 1;

// The registers of a kept frame, set through the ports as the display sets them.
void load_ports(platform::vga_ports& ports, const uint8_t* record) {
    const uint8_t* dac = record + platform::frame_bytes;
    // Writing 0 to 0x3C8 selects the first DAC entry; the index then moves on by itself after each
    // three writes to 0x3C9, so one run of 768 writes fills the palette.
    ports.out(0x3C8, 0);
    for (size_t i = 0; i < dac_bytes; ++i) ports.out(0x3C9, dac[i]);
    // Reading 0x3DA makes the next write to 0x3C0 an index. 0x31 is register 0x11, the border
    // colour, with bit 0x20 set so that the display stays enabled; the write after it is the
    // value.
    ports.in(0x3DA);
    ports.out(0x3C0, 0x31);
    ports.out(0x3C0, dac[dac_bytes]);
}

// The whole of `size` bytes at `at` through pread or pwrite, however they split it.
template <typename Io, typename Byte>
bool all_at(Io io, int fd, Byte* data, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = io(fd, data, size, at);
        // An interrupted call moved nothing and is simply repeated; a result of 0 counts as
        // failure, as it would otherwise loop forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// What an encoder said (its last 25 lines), to follow the capture's own message.
std::string said_in(const std::string& log) {
    std::FILE* f = std::fopen(log.c_str(), "re");
    // A log that cannot be opened adds nothing, and the capture's own message stands alone.
    if (!f) return "";
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    size_t at = text.size(), lines = 0;
    if (at > 0 && text[at - 1] == '\n') --at;
    // Walks back over up to 25 newlines; at then sits on the newline before the first line kept,
    // or at 0 when the text has fewer lines and is kept whole.
    while (at > 0 && lines < 25) {
        const size_t nl = text.rfind('\n', at - 1);
        if (nl == std::string::npos) { at = 0; break; }
        at = nl;
        ++lines;
    }
    if (at > 0) text = text.substr(at + 1);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.empty() ? "" : "; ffmpeg said:\n" + text;
}

bool write_all_at(int fd, const uint8_t* data, size_t size, off_t at) { return all_at(pwrite, fd, data, size, at); }
bool read_all_at(int fd, uint8_t* data, size_t size, off_t at) { return all_at(pread, fd, data, size, at); }

}  // namespace

// A canvas decides the size before raw or scale is looked at. start() gives this size to the
// encoder, so it has to agree with what a lane composes for each frame.
void output_size(const picture_layout& layout, int& w, int& h) {
    if (layout.canvas_w > 0) {
        w = layout.canvas_w;
        h = layout.canvas_h;
    } else if (layout.raw) {
        w = platform::frame_width;
        h = platform::frame_height;
    } else {
        w = platform::content_units_w * layout.scale;
        h = platform::content_units_h * layout.scale;
    }
}

void compose_output(const picture_layout& layout, const platform::vga_ports& ports, const uint8_t* frame,
                    std::vector<uint8_t>& scratch, std::vector<uint8_t>& out) {
    int w = 0, h = 0;
    // Without a canvas the picture is composed straight into out; scratch is used only when it has
    // to be placed.
    if (layout.canvas_w == 0) {
        if (layout.raw) platform::compose_raw(ports, frame, out);
        else platform::compose(ports, frame, layout.scale, out, w, h, true);
        return;
    }
    // The canvas stays black where the picture does not reach; only the picture's rows are
    // copied in each time.
    const size_t canvas_bytes = static_cast<size_t>(layout.canvas_w) * static_cast<size_t>(layout.canvas_h) * 3;
    // Cleared only when the size changes, so the caller has to pass the same buffer for each frame
    // and leave the area around the picture untouched.
    if (out.size() != canvas_bytes) out.assign(canvas_bytes, 0);
    platform::compose(ports, frame, layout.scale, scratch, w, h, true);
    const size_t row = static_cast<size_t>(w) * 3, stride = static_cast<size_t>(layout.canvas_w) * 3;
    // The first byte of the picture in the canvas: with a canvas 1920 wide, y 60 and x 10, this is
    // 60 * 5760 + 30 = 345630. The picture has to fit within the canvas, as the copy does not
    // clip.
    uint8_t* to = out.data() + static_cast<size_t>(layout.y) * stride + static_cast<size_t>(layout.x) * 3;
    for (int r = 0; r < h; ++r) std::memcpy(to + static_cast<size_t>(r) * stride, scratch.data() + static_cast<size_t>(r) * row, row);
}

// abort() joins the lanes before the store is closed, because they read from it.
video_parts::~video_parts() {
    abort();
    if (store_ >= 0) close(store_);
}

bool video_parts::start(const settings& s, std::string& error) {
    s_ = s;
    output_size(s_.layout, s_.enc.w, s_.enc.h);
    // Without a part length one part takes everything. 2^40 frames is beyond a real capture yet
    // small enough that the products and sums with part numbers stay within 64 bits.
    part_frames_ = s_.part_frames > 0 ? s_.part_frames : int64_t{1} << 40;
    const std::string store = s_.folder + "/frames.kept";
    // Writer and lanes share one descriptor; pread and pwrite carry their own offsets, so no file
    // position is shared.
    store_ = open(store.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (store_ < 0) {
        error = std::string("cannot write \"") + store + "\": " + std::strerror(errno);
        return false;
    }
    // Set before the first thread starts, since each lane takes itself off this count when it
    // leaves.
    lanes_running_ = s_.lanes;
    for (int i = 0; i < s_.lanes; ++i) lanes_.emplace_back([this] { lane(); });
    return true;
}

// Stores the frame and leaves composing and encoding to the lanes, so the show does not wait for
// an encoder. Only this method changes added_, so with a single calling thread it may read the
// count without the lock.
bool video_parts::add(const platform::vga_ports& ports, const uint8_t* frame) {
    uint8_t tail[dac_bytes + 1];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) tail[i * 3 + c] = ports.dac(i, c);
    tail[dac_bytes] = ports.border();
    const off_t at = static_cast<off_t>(added_) * static_cast<off_t>(record_bytes);
    if (!write_all_at(store_, frame, platform::frame_bytes, at) ||
        !write_all_at(store_, tail, sizeof tail, at + static_cast<off_t>(platform::frame_bytes))) {
        set_failed(std::string("cannot write \"") + s_.folder + "/frames.kept\": " + std::strerror(errno));
        return false;
    }
    // The count goes up only after the whole record is written: a lane that sees added_ above j
    // may read frame j at once.
    std::lock_guard<std::mutex> lock(m_);
    ++added_;
    changed_.notify_all();
    // False here means a lane has failed, even though this frame was stored.
    return !failed_;
}

void video_parts::end_input() {
    std::lock_guard<std::mutex> lock(m_);
    ended_ = true;
    changed_.notify_all();
}

bool video_parts::wait_done(int ms) {
    std::unique_lock<std::mutex> lock(m_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return lanes_running_ == 0; })) return false;
    // Released before the join, because a lane's last act is done under m_.
    lock.unlock();
    join_lanes();
    return true;
}

void video_parts::join_lanes() {
    for (std::thread& t : lanes_)
        if (t.joinable()) t.join();
    lanes_.clear();
}

void video_parts::abort() {
    // Set apart from failed_ because the waits on an encoder poll this flag and do not listen to
    // changed_.
    aborted_.store(true);
    {
        std::lock_guard<std::mutex> lock(m_);
        ended_ = true;
        failed_ = true;
        changed_.notify_all();
    }
    join_lanes();
}

// Rounds up so that a last, shorter part counts: 901 frames in parts of 300 make 4, and no frames
// make 0.
int64_t video_parts::parts() const { return (added_ + part_frames_ - 1) / part_frames_; }

std::string video_parts::error() {
    std::lock_guard<std::mutex> lock(m_);
    return error_;
}

std::string video_parts::part_name(int64_t part) const {
    char name[32];
    std::snprintf(name, sizeof name, "/part-%05" PRId64 ".", part);
    return s_.folder + name + s_.part_ending;
}

// Meant for after wait_done() has returned true; until then the part files may still be growing.
bool video_parts::write_list(const std::string& list, std::string& error) {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (failed_) {
            error = error_;
            return false;
        }
    }
    if (added_ == 0) {
        error = "no video frame to write";
        return false;
    }
    // Each part's length stated in the list, from its frame count: the join then places
    // every part exactly one frame after the last of the part before, whatever a
    // container says of its own length.
    std::string text;
    for (int64_t p = 0; p < parts(); ++p) {
        // Only the last part can be shorter. 700 frames in parts of 300 give 300, 300 and 100,
        // stated at 30 a second as 10.000000, 10.000000 and 3.333333.
        const int64_t frames = std::min(part_frames_, added_ - p * part_frames_);
        char duration[64];
        std::snprintf(duration, sizeof duration, "duration %.6f\n", static_cast<double>(frames) / s_.enc.fps);
        text += concat_line(part_name(p)) + duration;
    }
    std::FILE* f = std::fopen(list.c_str(), "we");
    const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed either way; clearing f marks a failed close so that the test below
    // catches it.
    if (f && std::fclose(f) != 0) f = nullptr;
    if (!ok || !f) {
        error = std::string("cannot write \"") + list + "\": " + std::strerror(errno);
        return false;
    }
    return true;
}

void video_parts::set_failed(const std::string& why) {
    std::lock_guard<std::mutex> lock(m_);
    // The first failure is the one reported; those that follow from it in other lanes do not
    // replace it.
    if (!failed_) error_ = why;
    failed_ = true;
    ended_ = true;
    changed_.notify_all();
}

// Frames already stored are still handed out after the input has ended; false means frame j will
// not come or a failure has stopped the work.
bool video_parts::wait_frame(int64_t j) {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [&] { return added_ > j || ended_ || failed_; });
    return added_ > j && !failed_;
}

// One lane's thread: it takes a part, waits for its first frame, feeds one encoder and goes on to
// the next part. Each way out of the loop leads to the count at the end, on which wait_done()
// depends.
void video_parts::lane() {
    std::vector<uint8_t> record(record_bytes), scratch, rgb;
    platform::vga_ports ports;
    const bool yuv = takes_yuv420(s_.enc.codec);
    for (;;) {
        // The atomic step gives each part to exactly one lane. With parts of 300 frames, the lane
        // that draws part 2 waits for frame 600.
        const int64_t part = next_part_.fetch_add(1);
        const int64_t first = part * part_frames_;
        // Waiting before the encoder starts means a part that gets no frames leaves no file
        // behind.
        if (!wait_frame(first)) break;
        const std::string name = part_name(part);
        child_process encoder;
        std::string why;
        // What the encoder says is kept, to follow the capture's own line when it fails.
        const std::string log = name + ".log";
        if (!encoder.start(s_.ffmpeg, encode_args(s_.enc, name), true, why, false, log)) {
            set_failed(why);
            break;
        }
        bool fed = true;
        for (int64_t j = first; j < first + part_frames_ && wait_frame(j); ++j) {
            if (!read_all_at(store_, record.data(), record_bytes, static_cast<off_t>(j) * static_cast<off_t>(record_bytes))) {
                set_failed(std::string("cannot read back \"") + s_.folder + "/frames.kept\": " + std::strerror(errno));
                fed = false;
                break;
            }
            load_ports(ports, record.data());
            if (yuv) compose_yuv420(s_.layout, ports, record.data(), scratch, rgb);
            else compose_output(s_.layout, ports, record.data(), scratch, rgb);
            if (!encoder.write(rgb.data(), rgb.size())) {
                // Kept before finish(), whose own calls may change errno.
                const std::string reason = std::strerror(errno);
                wait_rules rules;
                rules.timeout_ms = 10000;
                rules.give_up = [this] { return aborted_.load(); };
                // Waiting here, for 10 seconds at most, gives ffmpeg time to end and its log to be
                // complete before said_in() reads it.
                encoder.finish(rules);
                set_failed("ffmpeg stopped taking frames for \"" + name + "\": " + reason + said_in(log));
                fed = false;
                break;
            }
            encoded_.fetch_add(1, std::memory_order_relaxed);
        }
        wait_rules rules;
        rules.give_up = [this] { return aborted_.load() || (s_.give_up && s_.give_up()); };
        // After an abort the part is of no use, so its encoder is stopped; otherwise it gets to
        // finish its file.
        const int status = aborted_.load() ? encoder.stop() : encoder.finish(rules);
        // A failed read or write has already set its own message. Only a wait given up needs one
        // here, and set_failed() keeps an earlier one if there is one.
        if (!fed || aborted_.load() || encoder.given_up()) {
            if (encoder.given_up()) set_failed("the encoders were stopped");
            break;
        }
        if (status != 0) {
            set_failed("ffmpeg could not encode the picture (part " + std::to_string(part + 1) + ", status " +
                       std::to_string(status) + ")" + said_in(log));
            break;
        }
    }
    // Must remain the lane's last step: when the count reaches 0, wait_done() joins the threads
    // and the caller goes on to read the parts.
    std::lock_guard<std::mutex> lock(m_);
    --lanes_running_;
    changed_.notify_all();
}

}  // namespace capture
