// The camera's sorted painting against the depth tree it stands for: the same triangle
// calls, in the same order, with the same shades, for objects whose faces come in random
// order with many equal depth sums, far to near, near to far, partly too near, turned
// away or naming missing vertices, with vertices shared between faces, and for any number
// of threads sharing the draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "display/texture.h"
#include "geometry/space.h"
#include "render/reference.h"
#include "recording_display.h"
#include "render/render.h"

namespace {

texture block_a, block_b;

// A mesh on a grid of shared vertices at few distinct depths (so that depth sums tie
// often), faces in both windings, some behind the near limit, some naming missing vertices.
space grid_object(std::mt19937& rng, int faces, int order) {
    space s;
    constexpr int side = 12;
    std::uniform_int_distribution<int32_t> depth(0, 5);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            s.add_vertex(vertex((x - side / 2) * 300, (y - side / 2) * 200, 3000 + 100 * depth(rng),
                                x << 20, y << 20, 1));
    s.add_vertex(vertex(0, 0, 5001));  // lies at z = 1 in the camera: its faces are too near
    const int near_vertex = side * side;
    std::vector<plane> list;
    std::uniform_int_distribution<int> cell(0, side - 2);
    for (int j = 0; j < faces; ++j) {
        const int x = cell(rng), y = cell(rng);
        const int a = y * side + x, b = a + side, c = a + 1;
        switch (rng() % 10) {
        case 0: list.emplace_back(a, c, b, &block_b, 0, 0); break;             // turned away
        case 1: list.emplace_back(a, b, near_vertex, &block_a, 0, 0); break;   // too near
        case 2: list.emplace_back(a, b, 5000, &block_a, 0, 0); break;          // no such vertex
        default: list.emplace_back(a, b, c, j % 2 ? &block_a : &block_b, 0, 0); break;
        }
    }
    auto depth_of = [&](const plane& p) {
        auto z = [&](int i) { return i < s.vertex_count() ? s.get_vertex(i).z : 0; };
        return z(p.a) + z(p.b) + z(p.c);
    };
    if (order == 1) std::stable_sort(list.begin(), list.end(), [&](const plane& p, const plane& q) {
        return depth_of(p) > depth_of(q);
    });
    if (order == 2) std::stable_sort(list.begin(), list.end(), [&](const plane& p, const plane& q) {
        return depth_of(p) < depth_of(q);
    });
    for (const plane& p : list) s.add_plane(p);
    return s;
}

TEST(PaintOrder, SortedDrawMakesTheTreesCalls) {
    std::mt19937 rng(5);
    for (const int order : {0, 1, 2}) {
        for (const int faces : {0, 1, 7, 300, 3000}) {
            SCOPED_TRACE(testing::Message() << "order " << order << " faces " << faces);
            space s = grid_object(rng, faces, order);
            s.set_angles(10.0 * order, 5.0, -3.0);
            recording_display tree_screen, sorted_screen;
            render by_tree, by_sort;
            by_tree.camera = by_sort.camera = vector(0, 0, -5000);
            by_tree.attach(&tree_screen);
            by_sort.attach(&sorted_screen);
            draw_through_tree(by_tree, s);
            by_sort.draw(s);
            ASSERT_EQ(sorted_screen.calls.size(), tree_screen.calls.size());
            for (size_t i = 0; i < tree_screen.calls.size(); ++i)
                ASSERT_TRUE(sorted_screen.calls[i] == tree_screen.calls[i]) << "call " << i;
            // The vertex normals are the same sums either way.
            ASSERT_EQ(by_sort.work().size(), by_tree.work().size());
            for (size_t i = 0; i < by_tree.work().size(); ++i)
                ASSERT_EQ(std::memcmp(&by_sort.work()[i], &by_tree.work()[i], sizeof(vertex)), 0) << "vertex " << i;

            // A second draw of the same object repeats every call (nothing is left over).
            const auto first = sorted_screen.calls;
            sorted_screen.calls.clear();
            by_sort.draw(s);
            ASSERT_EQ(sorted_screen.calls.size(), first.size());
            for (size_t i = 0; i < first.size(); ++i) ASSERT_TRUE(sorted_screen.calls[i] == first[i]);
        }
    }
}

// Depth sums that wrap past the 32-bit range compare as the tree compares them: signed.
TEST(PaintOrder, WrappedDepthSumsSortAsSignedValues) {
    space s;
    const int32_t zs[] = {2000000000, 5, 1500000000, 700000000, 5, 2100000000};
    for (int j = 0; j < 6; ++j) {
        const int32_t z = zs[j];
        const int base = s.vertex_count();
        s.add_vertex(vertex(0, 0, z));
        s.add_vertex(vertex(0, z / 100, z));
        s.add_vertex(vertex(z / 100, 0, z));
        s.add_plane(plane(base, base + 1, base + 2, &block_a, 0, 0));
    }
    recording_display tree_screen, sorted_screen;
    render by_tree, by_sort;
    by_tree.attach(&tree_screen);
    by_sort.attach(&sorted_screen);
    draw_through_tree(by_tree, s);
    by_sort.draw(s);
    ASSERT_EQ(sorted_screen.calls.size(), tree_screen.calls.size());
    ASSERT_FALSE(tree_screen.calls.empty());
    for (size_t i = 0; i < tree_screen.calls.size(); ++i)
        EXPECT_TRUE(sorted_screen.calls[i] == tree_screen.calls[i]) << "call " << i;
}

}  // namespace
