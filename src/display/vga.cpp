// `vga`: opening and closing the 320 x 200 x 256-colour mode, the viewport and the
// palette entry output. Colour matching is in palette.cpp, the rasteriser in triangle.cpp,
// frame output and the palette flashes in present.cpp.
#include "display/vga.h"

#include <algorithm>
#include <cstring>

#include "display/palette.h"
#include "frame.h"
#include "platform/video.h"

namespace {

constexpr uint16_t dac_index_port = 0x3C8;
constexpr uint16_t dac_data_port = 0x3C9;
constexpr int32_t buffer_words = 65536;

uint8_t dac_component(int32_t c) { return static_cast<uint8_t>(std::clamp(c / 4, 0, 63)); }

}  // namespace

vga::vga() = default;
vga::~vga() = default;

void vga::open(int32_t width, int32_t height) {
    if (width != frame_width || height != frame_height) {
        status_ = -1;
        return;
    }
    platform::set_video_mode(platform::mode_graphics);

    // Twice as many row offsets as rows, as the rasteriser's tables have always had.
    rows_store_ = std::make_unique<int32_t[]>(2 * height);
    rows_ = rows_store_.get();
    for (int32_t r = 0; r < 2 * height; ++r) rows_[r] = r * width;

    max_x_ = width - 1;
    max_y_ = height - 1;
    frame_ = platform::frame_memory();

    // Cleared, so that the first frame starts on black like every later one.
    buffer_store_ = std::make_unique<uint32_t[]>(buffer_words);
    buffer_ = buffer_store_.get();

    status_ = 1;
    viewport(0, 0, max_x_, max_y_);
    startup_palette();

    inverse_store_ = std::make_unique<uint8_t[]>(65536);
    inverse_ = inverse_store_.get();
    build_inverse(palette_, inverse_);
}

void vga::open_offscreen(const vga& device) {
    const int32_t height = device.max_y_ + 1;
    rows_store_ = std::make_unique<int32_t[]>(2 * height);
    rows_ = rows_store_.get();
    for (int32_t r = 0; r < 2 * height; ++r) rows_[r] = device.rows_[r];
    max_x_ = device.max_x_;
    max_y_ = device.max_y_;
    frame_ = nullptr;
    buffer_store_ = std::make_unique<uint32_t[]>(buffer_words);
    buffer_ = buffer_store_.get();
    status_ = device.status_;
    viewport_ = device.viewport_;
    std::memcpy(palette_, device.palette_, sizeof palette_);
    inverse_store_.reset();
    inverse_ = device.inverse_;
    offscreen_ = true;
}

void vga::present() {
    if (!offscreen_) platform::present_frame();
}

void vga::close() {
    if (status_ == 1 && !offscreen_) platform::set_video_mode(platform::mode_text);
}

void vga::reserved() {}

int32_t vga::max_x() { return max_x_; }
int32_t vga::max_y() { return max_y_; }

void vga::viewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    viewport_.x0 = x0;
    viewport_.y0 = y0;
    viewport_.x1 = x1;
    viewport_.y1 = y1;
}

// The stored entry keeps the caller's values; the hardware gets them in its 6-bit scale.
// An index outside 0..255 reaches the index port as its low byte but is not stored.
void vga::set_colour(int32_t index, int32_t r, int32_t g, int32_t b) {
    platform::port_out(dac_index_port, static_cast<uint8_t>(index));
    if (index >= 0 && index < 256) {
        palette_[index][0] = r;
        palette_[index][1] = g;
        palette_[index][2] = b;
    }
    platform::port_out(dac_data_port, dac_component(r));
    platform::port_out(dac_data_port, dac_component(g));
    platform::port_out(dac_data_port, dac_component(b));
}
