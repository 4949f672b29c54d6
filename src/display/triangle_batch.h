// The rasteriser's triangles between being set up and being filled: what `vga` keeps for
// a batch of triangles (begin_batch .. end_batch).
#pragma once

#include <cstdint>
#include <vector>

#include "display/texture.h"
#include "display/vga.h"

// A point moving down one edge: 16.16 x, texture coordinates and shade.
struct edge_point {
    int32_t x, u, v, s;
};

struct edge_step {
    int32_t dx, du, dv, ds;
};

// A triangle once it is set up: sorted, clamped to the clip rectangle's rows and with its
// edges stepped to its first row. Rows top..middle-1 lie between the long edge and the
// upper short edge, rows middle..bottom-1 between the long edge and the lower one.
struct set_up_triangle {
    const texture* tex;
    edge_point long_edge, short_edge;   // at row `top`
    edge_step ac, ab, bc;
    int32_t top, middle, bottom;
};

struct triangle_batch {
    // Triangles of the batch in the order they were passed, and per band of rows the ones
    // that reach into it, in the same order.
    std::vector<set_up_triangle> triangles;
    std::vector<uint32_t> bands[vga::batch_bands];
};

