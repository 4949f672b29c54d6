// Presenting frames: `show` reduces the true-colour buffer into the 8-bit frame memory
// through the inverse table and clears it; `blend` lays an image over the buffer through a
// per-channel table; `flash_white` and `restore_palette` blank and bring back the palette.
#include "platform/video.h"
#include "display/frame_loops.h"
#include "display/vga.h"

namespace {

constexpr uint16_t dac_index_port = 0x3C8;
constexpr uint16_t dac_data_port = 0x3C9;

// One pixel through a blend table: red, green and blue looked up, bits 24..31 dropped.
inline uint32_t blend_pixel(uint32_t q, uint32_t b, const uint8_t* table) {
    const uint32_t red = table[((q >> 8) & 0xFF00u) | ((b >> 16) & 0xFFu)];
    const uint32_t green = table[(q & 0xFF00u) | ((b >> 8) & 0xFFu)];
    const uint32_t blue = table[((q << 8) & 0xFF00u) | (b & 0xFFu)];
    return (red << 16) | (green << 8) | blue;
}

}  // namespace

void vga::show() {
    if (buffer_ == nullptr) return;  // not open: there is nothing to show
    frame_loops::in_strips([&](int32_t a, int32_t b) { frame_loops::show_range(inverse_, frame_, buffer_, a, b); });
    present();
}

// The look-up loop, kept for any table: the vector forms in display/passes.h know only the
// sum and average tables' rules, and fall back to this one for every other table.
void vga::blend(const uint32_t* image, const uint8_t* table) {
    uint32_t* p = buffer_;
    for (int32_t i = 0; i < frame_loops::pixels; ++i) p[i] = blend_pixel(image[i], p[i], table);
}

// The stored palette is left as it is, so restore_palette can bring it back. The flash is
// presented at once: it is what the screen shows while the next scene loads.
void vga::flash_white() {
    for (int32_t i = 0; i < 256; ++i) {
        platform::port_out(dac_index_port, static_cast<uint8_t>(i));
        for (int k = 0; k < 3; ++k) platform::port_out(dac_data_port, 63);
    }
    platform::present_palette();
}

// Unclamped here (set_colour clamps): the byte written is the low byte of stored / 4. The
// next show presents the restored palette with its frame.
void vga::restore_palette() {
    for (int32_t i = 0; i < 256; ++i) {
        platform::port_out(dac_index_port, static_cast<uint8_t>(i));
        for (int k = 0; k < 3; ++k)
            platform::port_out(dac_data_port, static_cast<uint8_t>(palette_[i][k] / 4));
    }
}
