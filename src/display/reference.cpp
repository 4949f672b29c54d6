/*
 * Draws and shows a frame one step at a time on the screen's own buffers, sharing the triangle
 * set-up and span code of raster.h so that only the division differs.
 */
#include "display/reference.h"

#include "display/raster.h"
#include "frame.h"
#include "platform/video.h"

void show_plain(vga& screen) {
    uint32_t* p = screen.buffer();
    if (p == nullptr) return;  // not open: there is nothing to show
    const uint8_t* inverse = screen.inverse();
    uint8_t* out = screen.frame();
    for (int32_t i = 0; i < frame_words; ++i) {
        out[i] = inverse[reduce565(p[i])];
        // Cleared only after its look-up, leaving the buffer zero for the next frame.
        p[i] = 0;
    }
    platform::present_frame();
}

// Set-up sorts the records and clamps their rows in the caller's array, so drawing the same
// triangle again needs a fresh copy. A rejected triangle leaves status_ as it was.
void plain_vga::triangle(vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2) {
    if (raster::fill_triangle<raster::plain_division>(*this, records, tex, s0, s1, s2)) status_ = 1;
}

// Divides the quick way, as vga::triangle does, not as plain_vga does.
void span(vga& screen, int32_t row, int32_t xl, int32_t xr, int32_t ul, int32_t vl, int32_t ur, int32_t vr,
          int32_t sl, int32_t sr, const texture* tex) {
    raster::fill_span<raster::reciprocal_division>(screen, row, xl, xr, ul, vl, ur, vr, sl, sr, tex);
}
