// `render`: the camera. Brings an object's vertices into camera space, projects them,
// drops faces too near, sums face normals into vertex normals, sorts faces by depth and
// paints them farthest first through the display's `triangle`, lit at their corners.
#pragma once

#include <cstdint>
#include <vector>

#include "display/display.h"
#include "geometry/space.h"
#include "geometry/vector.h"

struct sortnode {
    sortnode* front = nullptr;   // smaller depth (nearer)
    sortnode* back = nullptr;    // greater or equal depth
    plane face;                  // with the face normal found at insertion
    int32_t depth = 0;           // sum of the corners' camera-space z
};

class render {
public:
    render();
    ~render();

    void attach(display* d);
    void draw(const space& object);

    // Files one face into the depth tree (or drops it: too near, too far, or naming a
    // vertex that `work` does not hold).
    void insert(plane face);
    // Paints the subtree at `node`, farthest first; painting from the root empties the tree.
    void paint(sortnode* node);

    sortnode* tree = nullptr;
    display* target = nullptr;
    std::vector<vertex> work;
    int32_t focal = 1024;
    vector camera;
    int32_t near_limit = 1;
    int32_t far_limit = -1;

    // Per-draw node storage: every node of `tree` lives here. Reserved to the face count at
    // the start of a draw so that it does not move while the tree points into it; emptied
    // (capacity kept) once the tree is painted.
    std::vector<sortnode> pool;

    // Moves the object's vertices into `work`, projected: the first steps of a draw, which
    // the depth-tree reference (render/reference.h) shares.
    void project(const space& object);

private:
    // The path from the root that `paint` keeps instead of recursing.
    std::vector<sortnode*> paint_stack_;
    // Whether the face is kept rather than dropped (its corners name vertices of `work`,
    // none is too near, not all are too far); for a kept face, its depth sum and its
    // normal, written into the face. Reads `work` only.
    bool face_kept(plane& face, int32_t& depth) const;
    // The kept face's normal summed into its corners.
    void add_normal(const plane& face);
    // face_kept, and for a kept face add_normal: what filing a face into the tree does
    // before it is hung.
    bool keep_face(plane& face, int32_t& depth);
    // The faces to paint, in painting order, with their corners and corner shades.
    void light_corners(const space& object);
    static int32_t corner_shade(const vertex& corner);
    void paint_face(const plane& face);
    void grow_pool();
    // Orders `order_` (face slots) by descending depth, later faces first among equals.
    void sort_faces();

    // Per-draw storage kept between draws, so a steady frame allocates nothing: every
    // face's test and depth key, the kept faces (numbers in face order) with their
    // keys, the paint order, a scratch array for the sort, each vertex's shade (-1 until
    // worked out) and, in paint order, the faces to paint with their corner records.
    std::vector<uint32_t> face_keys_;
    std::vector<uint8_t> face_is_kept_;
    std::vector<int32_t> kept_faces_;
    std::vector<uint32_t> keys_, order_, scratch_keys_, scratch_order_;
    std::vector<int32_t> vertex_shade_;
    struct painted_face {
        bool facing = false;               // turned towards the viewer: painted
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
