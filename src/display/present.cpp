// Presenting frames: `show` reduces the true-colour buffer into the 8-bit frame memory
// through the inverse table and clears it; `blend` lays an image over the buffer through a
// per-channel table; `flash_white` and `restore_palette` blank and bring back the palette.
#include "platform/video.h"
#include "display/vga.h"

namespace {

constexpr uint16_t dac_index_port = 0x3C8;
constexpr uint16_t dac_data_port = 0x3C9;

}  // namespace

void vga::show() {
    if (buffer == nullptr) return;  // not open: there is nothing to show
    uint32_t* p = buffer;
    uint8_t* out = frame;
    for (int32_t i = 0; i < platform::frame_bytes; ++i) {
        out[i] = inverse[reduce565(p[i])];
        p[i] = 0;
    }
    platform::present_frame();
}

void vga::blend(const uint32_t* image, const uint8_t* table) {
    uint32_t* p = buffer;
    for (int32_t i = 0; i < platform::frame_bytes; ++i) {
        uint32_t q = image[i];
        uint32_t b = p[i];
        uint32_t red = table[((q >> 8) & 0xFF00u) | ((b >> 16) & 0xFFu)];
        uint32_t green = table[(q & 0xFF00u) | ((b >> 8) & 0xFFu)];
        uint32_t blue = table[((q << 8) & 0xFF00u) | (b & 0xFFu)];
        p[i] = (red << 16) | (green << 8) | blue;
    }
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
            platform::port_out(dac_data_port, static_cast<uint8_t>(palette[i][k] / 4));
    }
}
