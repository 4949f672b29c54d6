// `space`: rotation order and truncation in `transform` (and the batch transform giving
// the same records), the shortened pi of
// `set_angles`, `merge` baking a rotation into copies, and `add_plane` defaults.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "display/texture.h"
#include "geometry/space.h"

namespace {

// Only the addresses are used: faces carry a reference to a block, never its content.
texture block_a, block_b;

struct transform_case {
    double first, second, third;
    int32_t px, py, pz;
    vertex in;
    int32_t x, y, z;
};

}  // namespace

TEST(Space, NewObjectIsEmptyAndUnturned) {
    space s;
    EXPECT_EQ(s.vertex_count(), 0);
    EXPECT_EQ(s.plane_count(), 0);
    EXPECT_EQ(s.sin1, 0.0);
    EXPECT_EQ(s.cos3, 1.0);
    s.add_vertex(vertex(-7, 123456, -2000000000, 11, 12, 13));
    const vertex t = s.transform(0);
    EXPECT_EQ(t.x, -7);
    EXPECT_EQ(t.y, 123456);
    EXPECT_EQ(t.z, -2000000000);
    EXPECT_EQ(t.u, 11);
    EXPECT_EQ(t.v, 12);
    EXPECT_EQ(t.tag, 13);
}

TEST(Space, TransformTurnsInOrderAndTruncatesTowardZero) {
    const transform_case cases[] = {
        {0, 0, 0, 10, -20, 30, vertex(1, 2, 3), 11, -18, 33},
        {0, 90, 0, 0, 0, 0, vertex(1000, 0, 0), 0, 999, 0},
        {0, 90, 0, 0, 0, 0, vertex(-1000, 0, 0), 0, -999, 0},
        {0, 0, 90, 0, 0, 0, vertex(1000, 0, 0), 0, 0, 999},
        {90, 0, 0, 0, 0, 0, vertex(0, 1000, 0), 0, 0, -999},
        {90, 0, 0, 0, 0, 0, vertex(0, 0, 1000), 0, 999, 0},
        {0, 180, 0, 0, 0, 0, vertex(100, 0, 0), -99, 0, 0},
        {0, 360, 0, 0, 0, 0, vertex(100, 0, 0), 99, 0, 0},  // 360 degrees is just short of a turn
        {30, 45, 60, 5, 5, 5, vertex(100, 200, 300), -290, 233, -24},
    };
    for (const auto& c : cases) {
        space s;
        s.set_angles(c.first, c.second, c.third);
        s.set_position(c.px, c.py, c.pz);
        s.add_vertex(c.in);
        const vertex t = s.transform(0);
        SCOPED_TRACE(testing::Message() << "angles " << c.first << "," << c.second << "," << c.third);
        EXPECT_EQ(t.x, c.x);
        EXPECT_EQ(t.y, c.y);
        EXPECT_EQ(t.z, c.z);
    }
}

TEST(Space, TransformOutsideTheIntegerRangeGivesTheMostNegativeValue) {
    space s;
    s.set_position(INT32_MAX, 0, 0);
    s.add_vertex(vertex(INT32_MAX, 0, 0));
    EXPECT_EQ(s.transform(0).x, INT32_MIN);
}

// The batch transform against transform itself, record by record, to the bit: ordinary
// turns, quarter turns (sines and cosines of exactly 0 and -0 reached by negation), angles
// too large to be meaningful, not-a-number angles, and positions and coordinates at the
// ends of the range, where one or both of a pair of coordinates leave the 32-bit range.
TEST(Space, TransformAllGivesTheRecordsOfTransform) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double angles[][3] = {{0, 0, 0},    {30, 45, 60},      {90, 180, 270}, {-90, -180, 360},
                                {1e300, 7, 3}, {nan, 0, 0},      {0, nan, 0},    {0, 0, nan},
                                {123.456, -987.654, 0.001}};
    const int32_t positions[][3] = {{0, 0, 0}, {10, -20, 3000}, {INT32_MAX, INT32_MIN, 0},
                                    {0, INT32_MAX, INT32_MIN}, {-1, INT32_MAX, INT32_MAX}};
    const int32_t coordinates[] = {0, 1, -1, 1000, -77777, 2000000000, INT32_MAX, INT32_MIN};
    std::mt19937 random(25);
    for (const auto& a : angles)
        for (const auto& p : positions) {
            space s;
            s.set_angles(a[0], a[1], a[2]);
            s.set_position(p[0], p[1], p[2]);
            for (const int32_t x : coordinates)
                for (const int32_t y : coordinates)
                    for (const int32_t z : coordinates) s.add_vertex(vertex(x, y, z, x ^ 5, y ^ 6, z ^ 7));
            for (int k = 0; k < 200; ++k) {
                const auto any = [&] { return static_cast<int32_t>(random()); };
                const auto small = [&] { return static_cast<int32_t>(random() % 20001) - 10000; };
                s.add_vertex(k % 2 ? vertex(any(), any(), any(), 1, 2, 3) : vertex(small(), small(), small(), 4, 5, 6));
            }
            std::vector<vertex> all(static_cast<size_t>(s.vertex_count()), vertex(9, 9, 9, 9, 9, 9));
            s.transform_all(all.data());
            for (int32_t i = 0; i < s.vertex_count(); ++i) {
                const vertex one = s.transform(i);
                const vertex& batch = all[static_cast<size_t>(i)];
                SCOPED_TRACE(testing::Message() << "angles " << a[0] << "," << a[1] << "," << a[2] << " position "
                                                << p[0] << "," << p[1] << "," << p[2] << " vertex " << i);
                ASSERT_EQ(std::memcmp(&one, &batch, sizeof one), 0)
                    << batch.x << "," << batch.y << "," << batch.z << " for " << one.x << "," << one.y << ","
                    << one.z;
            }
        }
}

TEST(Space, AddPlaneGivesUntexturedFacesTheDefaults) {
    space s;
    s.default_tex = &block_a;
    s.default_extra = 42;
    s.add_plane(plane(0, 1, 2, nullptr, 5, 9));
    s.add_plane(plane(2, 1, 0, &block_b, 5, 9));
    EXPECT_EQ(s.get_plane(0).tex, &block_a);
    EXPECT_EQ(s.get_plane(0).extra, 42);
    EXPECT_EQ(s.get_plane(0).tag, 9);
    EXPECT_EQ(s.get_plane(1).tex, &block_b);
    EXPECT_EQ(s.get_plane(1).extra, 5);
}

TEST(Space, MergeAppendsWorldVerticesAndOffsetFaces) {
    space target;
    for (int i = 0; i < 4; ++i) target.add_vertex(vertex(i, i, i));
    target.default_tex = &block_a;

    space source;
    source.set_angles(0, 90, 0);
    source.add_vertex(vertex(1000, 0, 0, 1, 2, 3));
    source.add_vertex(vertex(0, 0, 0));
    source.add_vertex(vertex(0, 0, 5));
    source.add_plane(plane(0, 1, 2, &block_b, 7, 8));

    target.merge(source);
    ASSERT_EQ(target.vertex_count(), 7);
    ASSERT_EQ(target.plane_count(), 1);
    const vertex moved = target.get_vertex(4);
    EXPECT_EQ(moved.x, 0);
    EXPECT_EQ(moved.y, 999);
    EXPECT_EQ(moved.u, 1);
    EXPECT_EQ(moved.tag, 3);
    const plane f = target.get_plane(0);
    EXPECT_EQ(f.a, 4);
    EXPECT_EQ(f.b, 5);
    EXPECT_EQ(f.c, 6);
    EXPECT_EQ(f.tex, &block_b);  // the source face's own texture, not the target's default
    EXPECT_EQ(f.extra, 7);
    EXPECT_EQ(f.tag, 8);
    // The source is unchanged and the target keeps its own angles.
    EXPECT_EQ(source.vertex_count(), 3);
    EXPECT_EQ(target.transform(4).y, 999);
}
