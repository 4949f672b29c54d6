// Headless video back-end: the frame memory, the VGA registers and the current mode live in
// memory; presentations are counted and handed to optional hooks; port writes are logged.
// Also holds headless::reset, which clears the state of the whole headless back-end.
#include <cstring>

#include "platform/headless.h"
#include "platform/video.h"

namespace headless {

namespace {

uint8_t frame_memory_[platform::frame_bytes];
platform::vga_ports ports_;
int mode_ = platform::mode_text;
std::vector<port_write> port_log_;
std::vector<uint16_t> port_reads_;
std::vector<int> mode_log_;
bool recording_ = true;
int frames_ = 0;
int palettes_ = 0;
std::function<void()> frame_hook_;
std::function<void()> palette_hook_;

}  // namespace

void reset() {
    std::memset(frame_memory_, 0, sizeof frame_memory_);
    ports_.reset();
    mode_ = platform::mode_text;
    port_log_.clear();
    port_reads_.clear();
    mode_log_.clear();
    recording_ = true;
    frames_ = 0;
    palettes_ = 0;
    frame_hook_ = nullptr;
    palette_hook_ = nullptr;
    reset_keyboard();
    reset_timer();
    reset_audio();
}

const platform::vga_ports& ports() { return ports_; }
const std::vector<port_write>& port_log() { return port_log_; }
void clear_port_log() {
    port_log_.clear();
    port_reads_.clear();
}
void set_recording(bool on) { recording_ = on; }
const std::vector<uint16_t>& port_reads() { return port_reads_; }
const std::vector<int>& mode_log() { return mode_log_; }
int frames_presented() { return frames_; }
int palettes_presented() { return palettes_; }
void set_frame_hook(std::function<void()> hook) { frame_hook_ = std::move(hook); }
void set_palette_hook(std::function<void()> hook) { palette_hook_ = std::move(hook); }

}  // namespace headless

namespace platform {

// Any mode can be set; switching into the graphics mode clears the picture, as the BIOS
// mode switch does.
void set_video_mode(int mode) {
    headless::mode_log_.push_back(mode);
    headless::mode_ = mode;
    if (mode == mode_graphics)
        std::memset(headless::frame_memory_, 0, sizeof headless::frame_memory_);
}

int video_mode() { return headless::mode_; }

uint8_t* frame_memory() { return headless::frame_memory_; }

void port_out(uint16_t port, uint8_t value) {
    if (headless::recording_) headless::port_log_.push_back({port, value});
    headless::ports_.out(port, value);
}

uint8_t port_in(uint16_t port) {
    if (headless::recording_) headless::port_reads_.push_back(port);
    return headless::ports_.in(port);
}

void present_frame() {
    ++headless::frames_;
    if (headless::frame_hook_) headless::frame_hook_();
}

void present_palette() {
    ++headless::palettes_;
    if (headless::palette_hook_) headless::palette_hook_();
}

void idle() {}

void set_window_icon(const uint32_t*, int, int) {}

}  // namespace platform
