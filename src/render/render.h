// `render`: the camera. Brings an object's vertices into camera space, projects them,
// drops faces too near, sums face normals into vertex normals, sorts faces by depth and
// paints them farthest first through the display's `triangle`, lit at their corners. The
// depth tree that order stands for is the reference's (render/reference.h).
#pragma once

#include <cstdint>
#include <vector>

#include "display/display.h"
#include "geometry/space.h"
#include "geometry/vector.h"

class render {
public:
    render();
    ~render();

    void attach(display* d);
    void draw(const space& object);
    // The two objects drawn as one, their faces sorted together: what drawing the object
    // made by merging `first` and then `second` into an empty one gives.
    void draw(const space& first, const space& second);

    // The camera's settings: its position, the projection factor (set by `attach`) and the
    // depth limits of the faces it keeps (a far limit of -1: none).
    vector camera;
    int32_t focal = 1024;
    int32_t near_limit = 1;
    int32_t far_limit = -1;

    // The attached display (null until `attach` finds one open).
    display* target() const { return target_; }
    // One record per vertex of the object last drawn: camera space, screen position and
    // summed normal.
    const std::vector<vertex>& work() const { return work_; }

    // The steps of a draw that the depth-tree reference (render/reference.h) shares:
    // the object's vertices moved into `work`, projected; a face's tests, which for a kept
    // face give its depth sum and its normal and sum the normal into its corners; and a
    // corner's shade.
    void project(const space& object);
    bool keep_face(plane& face, int32_t& depth);
    static int32_t corner_shade(const vertex& corner);

private:
    display* target_ = nullptr;
    std::vector<vertex> work_;

    // Whether the face is kept rather than dropped (its corners name vertices of `work`,
    // none is too near, not all are too far); for a kept face, its depth sum and its
    // normal, written into the face. Reads `work` only.
    bool face_kept(plane& face, int32_t& depth) const;
    // The kept face's normal summed into its corners.
    void add_normal(const plane& face);
    // The vertices of one object or two (`second` null: one) moved and projected into `work`.
    void project_parts(const space* first, const space* second);
    // The faces drawn: the first list's, then (if any) the second's with `base` added to
    // their corner numbers.
    struct face_list {
        const plane* first;
        int32_t first_count;
        const plane* second;
        int32_t second_count;
        int32_t base;
        int32_t count() const { return first_count + second_count; }
        plane at(int32_t j) const;
    };
    // Files, sorts, lights and paints the faces, whose corners index `work`.
    void draw_faces(const face_list& all);
    // The faces to paint, in painting order, with their corners and corner shades.
    void light_corners(const face_list& all);
    // Orders `order_` (face slots) by descending depth, later faces first among equals.
    void sort_faces();

    // Per-draw storage kept between draws, so a steady frame allocates nothing: every
    // face's depth key and whether it is painted (kept and turned towards the viewer),
    // the painted faces (numbers in face order) with their keys, the paint order, a
    // scratch array for the sort, each vertex's shade (-1 until worked out) and, in paint
    // order, the faces to paint with their corner records.
    std::vector<uint32_t> face_keys_;
    std::vector<uint8_t> face_is_painted_;
    std::vector<int32_t> painted_faces_;
    std::vector<uint32_t> keys_, order_, scratch_keys_, scratch_order_;
    std::vector<int32_t> vertex_shade_;
    struct painted_face {
        const texture* tex = nullptr;
        int32_t shade[3] = {0, 0, 0};
    };
    std::vector<painted_face> painted_;
    std::vector<vertex> corners_;
};

// The light sits at the eye: the camera-space origin.
extern const vertex lamp;

// Shade value 0..0xFFFFFF for a corner whose light cosine is `cos`.
int32_t shade(double cos);
