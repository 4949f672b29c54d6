#include "render/reference.h"

#include <algorithm>
#include <cstddef>

depth_tree::~depth_tree() {
    if (root != nullptr) paint(root);
}

void depth_tree::insert(plane face) {
    int32_t depth = 0;
    if (!camera_.keep_face(face, depth)) return;
    if (pool.size() == pool.capacity()) grow_pool();
    pool.push_back(sortnode{nullptr, nullptr, face, depth});
    sortnode* node = &pool.back();
    if (root == nullptr) {
        root = node;
        return;
    }
    sortnode* at = root;
    for (;;) {
        sortnode*& next = depth < at->depth ? at->front : at->back;
        if (next == nullptr) {
            next = node;
            return;
        }
        at = next;
    }
}

// `draw_through_tree` reserves enough beforehand, so this runs only when faces are filed
// on their own.
void depth_tree::grow_pool() {
    const sortnode* old_base = pool.data();
    const size_t size = pool.size();
    auto index = [old_base](const sortnode* p) { return p == nullptr ? -1 : p - old_base; };
    std::vector<std::ptrdiff_t> links(2 * size);
    for (size_t i = 0; i < size; ++i) {
        links[2 * i] = index(pool[i].front);
        links[2 * i + 1] = index(pool[i].back);
    }
    const std::ptrdiff_t root_at = index(root);
    pool.reserve(std::max<size_t>(16, 2 * pool.capacity()));
    auto pointer = [this](std::ptrdiff_t i) { return i < 0 ? nullptr : pool.data() + i; };
    for (size_t i = 0; i < size; ++i) {
        pool[i].front = pointer(links[2 * i]);
        pool[i].back = pointer(links[2 * i + 1]);
    }
    root = pointer(root_at);
}

void depth_tree::paint(sortnode* node) {
    // In-order walk, back subtree before the node and the front subtree after it, with an
    // explicit stack: a far-to-near object makes the tree one long chain, far too deep for
    // recursion.
    paint_stack_.clear();
    sortnode* at = node;
    while (at != nullptr || !paint_stack_.empty()) {
        while (at != nullptr) {
            paint_stack_.push_back(at);
            at = at->back;
        }
        at = paint_stack_.back();
        paint_stack_.pop_back();
        paint_face(at->face);
        at = at->front;
    }
    // Painting the whole tree releases it.
    if (node != nullptr && node == root) {
        root = nullptr;
        pool.clear();
    }
}

void depth_tree::paint_face(const plane& face) {
    // Copies, because `triangle` may reorder and change the records it is given.
    const std::vector<vertex>& work = camera_.work();
    vertex corners[3] = {work[static_cast<size_t>(face.a)], work[static_cast<size_t>(face.b)],
                         work[static_cast<size_t>(face.c)]};
    if (facing(corners) <= 0 || camera_.target() == nullptr) return;

    int32_t s[3];
    for (int k = 0; k < 3; ++k) s[k] = render::corner_shade(corners[k]);
    camera_.target()->triangle(corners, face.tex, s[0], s[1], s[2]);
}

void draw_through_tree(render& camera, const space& object) {
    if (camera.target() == nullptr) return;
    camera.project(object);
    const int32_t faces = object.plane_count();
    depth_tree tree(camera);
    // Room for every node at once, so that the tree's links never move while it grows.
    tree.pool.reserve(static_cast<size_t>(std::max(faces, 0)));
    for (int32_t j = 0; j < faces; ++j) tree.insert(object.get_plane(j));
    tree.paint(tree.root);
}
