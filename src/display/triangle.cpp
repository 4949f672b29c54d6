// The triangle rasteriser: scan-line filling of one texture-mapped, Gouraud-shaded
// triangle into the true-colour buffer, in 16.16 fixed point, clipped to the viewport
// (the steps are in display/raster.h). Each triangle is filled whole as it is passed.
#include "display/raster.h"
#include "display/vga.h"

using raster::reciprocal_division;

clip_rect vga::clip() const {
    clip_rect c = viewport_;
    if (c.x0 < 0) c.x0 = 0;
    if (c.y0 < 0) c.y0 = 0;
    if (c.x1 > max_x_) c.x1 = max_x_;
    if (c.y1 > max_y_) c.y1 = max_y_;
    return c;
}

void vga::triangle(vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2) {
    if (raster::fill_triangle<reciprocal_division>(*this, records, tex, s0, s1, s2)) status_ = 1;
}
