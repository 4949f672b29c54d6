// The camera's plain reference, for the tests that hold `draw` to it (linked into tests
// only, not into the show): the unbalanced depth tree whose order `draw` finds by a sort.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/space.h"
#include "render/render.h"

struct sortnode {
    sortnode* front = nullptr;   // smaller depth (nearer)
    sortnode* back = nullptr;    // greater or equal depth
    plane face;                  // with the face normal found at insertion
    int32_t depth = 0;           // sum of the corners' camera-space z
};

// Faces filed one by one into the tree over the vertices `camera` last projected, and
// painted farthest first through the camera's display. What is left is painted when the
// tree goes.
class depth_tree {
public:
    explicit depth_tree(render& camera) : camera_(camera) {}
    ~depth_tree();
    depth_tree(const depth_tree&) = delete;
    depth_tree& operator=(const depth_tree&) = delete;

    // Files one face into the tree (or drops it: too near, too far, or naming a vertex
    // that the camera's `work` does not hold), its normal summed into its corners.
    void insert(plane face);
    // Paints the subtree at `node`, farthest first; painting from the root empties the tree.
    void paint(sortnode* node);

    sortnode* root = nullptr;
    // Node storage: every node of the tree lives here. Reserved beforehand where the
    // face count is known, so that it does not move while the tree points into it;
    // emptied (capacity kept) once the tree is painted.
    std::vector<sortnode> pool;

private:
    // Makes room in a full pool while keeping the tree's links valid.
    void grow_pool();
    void paint_face(const plane& face);

    render& camera_;
    // The path from the root that `paint` keeps instead of recursing.
    std::vector<sortnode*> paint_stack_;
};

// `draw` through the depth tree itself: the object projected, every face filed into the
// tree with `insert`, then `paint` from the root. Quadratic for faces listed far to near;
// `draw` gives the very same triangle calls by a sort.
void draw_through_tree(render& camera, const space& object);
