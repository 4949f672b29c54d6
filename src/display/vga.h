// `vga`: the 320 x 200 x 256-colour display. Everything is drawn into a 32-bit true-colour
// buffer; `show` reduces it through the inverse colour table over the one fixed random
// palette into the 8-bit frame memory of the video seam.
//
// The object holds the device operations only. The fused passes a planned frame is drawn
// with are in display/passes.h; the plain loops the tests hold the fast kernels
// to are in display/reference.h.
#pragma once

#include <cstdint>
#include <memory>

#include "display/display.h"
#include "display/palette.h"

struct clip_rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class vga : public display {
public:
    vga();
    ~vga() override;

    void open(int32_t width, int32_t height) override;
    void close() override;
    void reserved() override;
    void triangle(vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2) override;
    int32_t max_x() override;
    int32_t max_y() override;
    void show() override;
    void set_colour(int32_t index, int32_t r, int32_t g, int32_t b) override;

    void viewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    int32_t nearest_colour(int32_t r, int32_t g, int32_t b) const;
    // The image laid over the buffer through a per-channel table, one look-up per channel
    // and pixel. It serves any table; display/passes.h has the vector forms for the sum and
    // average tables.
    void blend(const uint32_t* image, const uint8_t* table);
    void flash_white();
    void restore_palette();
    // The start-up palette (entry 0 black, 1..255 from the program's random generator),
    // written through set_colour; part of open.
    void startup_palette();

    // Opens this object as a display that draws away from the device, for frames drawn
    // side by side: the open `device`'s size, viewport, palette and inverse table (shared,
    // read only, so the device must outlive it), a buffer of its own, cleared, and frame
    // memory wherever set_frame points it. Drawing on it never touches the video seam:
    // `show` and the fused passes present nothing, and `close` switches no mode.
    void open_offscreen(const vga& device);
    void set_frame(uint8_t* frame) { frame_ = frame; }
    // A frame is complete in the frame memory: the video seam presents it (nothing for an
    // offscreen display).
    void present();

    // What the passes, the rasteriser and the tests read and write. All null until open.
    uint32_t* buffer() { return buffer_; }                 // 65536 words; the first 64000 are the frame
    const uint32_t* buffer() const { return buffer_; }
    uint8_t* frame() { return frame_; }                    // the video seam's 64000-byte frame memory
    const int32_t* rows() const { return rows_; }          // 2 x height row offsets into the buffer
    const uint8_t* inverse() const { return inverse_; }    // 5-6-5 colour -> palette index
    const palette_entries& palette() const { return palette_; }  // as last passed to set_colour
    const clip_rect& viewport() const { return viewport_; }
    // The rectangle the rasteriser writes into: the viewport cut to the frame (the viewport
    // itself when it lies inside the frame).
    clip_rect clip() const;

private:
    int32_t max_x_ = 0;
    int32_t max_y_ = 0;
    int32_t* rows_ = nullptr;
    uint8_t* frame_ = nullptr;
    uint8_t* inverse_ = nullptr;
    palette_entries palette_ = {};  // unclamped
    clip_rect viewport_;
    uint32_t* buffer_ = nullptr;

    // Storage behind the pointers above, released with the object.
    std::unique_ptr<int32_t[]> rows_store_;
    std::unique_ptr<uint8_t[]> inverse_store_;
    std::unique_ptr<uint32_t[]> buffer_store_;
    bool offscreen_ = false;
};

// The 5-6-5 reduction of a true-colour pixel (bits 24..31 ignored).
inline uint32_t reduce565(uint32_t p) {
    return ((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu);
}
