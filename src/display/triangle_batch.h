// The rasteriser's triangles between being set up and being filled: what `vga` keeps for
// a batch of triangles (begin_batch .. end_batch).
#pragma once

#include <cstdint>
#include <vector>

#include "display/texture.h"
#include "frame.h"
#include "geometry/vector.h"
#include "workers.h"

// A batch is filled band by band of rows, the passes' bands, over the frame's rows.
constexpr int32_t batch_band_rows = workers::band_rows;
constexpr int32_t batch_bands = (frame_height + batch_band_rows - 1) / batch_band_rows;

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
    // Per row: along the long edge (top to bottom corner), the upper short edge (top to
    // middle corner) and the lower one (middle to bottom corner).
    edge_step long_step, upper_step, lower_step;
    int32_t top, middle, bottom;
};

// A triangle as it was passed to `triangle`: its records are the caller's, kept as they
// are until the batch is filled.
struct passed_triangle {
    vertex* records;
    const texture* tex;
    int32_t shade[3];
};

struct triangle_batch {
    // Triangles of the batch in the order they were passed, and each as it was set up.
    std::vector<passed_triangle> passed;
    std::vector<set_up_triangle> triangles;
    // The batch is set up in runs of triangles, at most this many; per run, whether any of
    // its triangles is drawn at all and, per band of rows, the ones that reach into it.
    static constexpr int32_t most_parts = 32;
    struct part_lists {
        bool drawn = false;
        std::vector<uint32_t> bands[batch_bands];
    };
    part_lists parts[most_parts];
};
