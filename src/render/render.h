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
    // The path from the root that `paint` keeps instead of recursing.
    std::vector<sortnode*> paint_stack;

private:
    void paint_face(const plane& face);
    void grow_pool();
};

// The light sits at the eye: the camera-space origin.
extern const vertex lamp;

// Shade value 0..0xFFFFFF for a corner whose light cosine is `cos`.
int32_t shade(double cos);
