// The display's plain references, for the tests that hold the fast kernels to them bit
// for bit (linked into tests only, not into the show): the show loop one pixel at a time,
// a `vga` whose rasteriser divides by the plain truncating division instead of by
// reciprocals, and the span filler on its own.
#pragma once

#include <cstdint>

#include "display/vga.h"

// `show` as the plain loop: every pixel reduced, looked up and cleared in turn.
void show_plain(vga& screen);

// A `vga` whose `triangle` fills at once with every division done by the plain truncating
// division.
class plain_vga : public vga {
public:
    void triangle(vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2) override;
};

// One span as `triangle` fills it: pixels xl..xr of the row whose first pixel is
// buffer()[row], cut to the clip rectangle's columns.
void span(vga& screen, int32_t row, int32_t xl, int32_t xr, int32_t ul, int32_t vl, int32_t ur, int32_t vr,
          int32_t sl, int32_t sr, const texture* tex);
