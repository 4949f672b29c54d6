#include "render/reference.h"

#include <algorithm>

void draw_through_tree(render& camera, const space& object) {
    if (camera.target == nullptr) return;
    camera.project(object);
    const int32_t faces = object.plane_count();
    // Room for every node at once, so that the tree's links never move while it grows.
    camera.pool.clear();
    camera.pool.reserve(static_cast<size_t>(std::max(faces, 0)));
    for (int32_t j = 0; j < faces; ++j) camera.insert(object.get_plane(j));
    camera.paint(camera.tree);
}
