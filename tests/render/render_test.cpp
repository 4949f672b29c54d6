// The camera: attaching, projection, the near test, normals of dropped and turned-away
// faces, painting order, corner shades, rebuilt per-draw state, deep trees and faces that
// name missing vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "arith.h"
#include "display/texture.h"
#include "geometry/space.h"
#include "math/same_math.h"
#include "render/reference.h"
#include "recording_display.h"
#include "render/render.h"

namespace {

texture block_a, block_b;

// A triangle on the plane z = depth, counter-clockwise on the screen (so drawn) unless
// `turned_away`; corners at (x, y), (x, y + size), (x + size, y).
void add_face(space& s, int32_t x, int32_t y, int32_t z, int32_t size, bool turned_away = false,
              const texture* tex = &block_a) {
    const int32_t base = s.vertex_count();
    s.add_vertex(vertex(x, y, z));
    s.add_vertex(vertex(x, y + size, z));
    s.add_vertex(vertex(x + size, y, z));
    if (turned_away) s.add_plane(plane(base, base + 2, base + 1, tex, 0, 0));
    else s.add_plane(plane(base, base + 1, base + 2, tex, 0, 0));
}

bool is_zero(vector v) { return v.x == 0 && v.y == 0 && v.z == 0; }

class Camera : public testing::Test {
protected:
    void SetUp() override { camera.attach(&screen); }
    recording_display screen;
    render camera;
};

}  // namespace

TEST(CameraAttach, AcceptsOnlyAnOpenDisplay) {
    render r;
    r.attach(nullptr);
    EXPECT_EQ(r.target(), nullptr);
    display closed;  // status 0
    r.attach(&closed);
    EXPECT_EQ(r.target(), nullptr);
    EXPECT_EQ(r.focal, 1024);

    recording_display open;
    r.attach(&open);
    EXPECT_EQ(r.target(), &open);
    EXPECT_EQ(r.focal, 510);  // 319 * 1024 / 640, from the largest x, not the width
}

TEST(CameraAttach, DrawWithoutADisplayDoesNothing) {
    render r;
    space s;
    add_face(s, 0, 0, 1000, 100);
    r.draw(s);
    EXPECT_TRUE(r.work().empty());
}

TEST_F(Camera, ProjectsAroundTheCentreTruncatingTowardZero) {
    space s;
    camera.camera = vector(0, 0, -5000);
    s.add_vertex(vertex(100, 50, -4000));
    s.add_vertex(vertex(-100, -50, -4000));
    s.add_vertex(vertex(7, 7, -5000));  // z = 0: not projected
    camera.draw(s);
    ASSERT_EQ(camera.work().size(), 3u);
    EXPECT_EQ(camera.work()[0].z, 1000);
    EXPECT_EQ(camera.work()[0].sx, 210);
    EXPECT_EQ(camera.work()[0].sy, 124);
    EXPECT_EQ(camera.work()[1].sx, 108);
    EXPECT_EQ(camera.work()[1].sy, 74);  // -25.5 truncates to -25, not -26
    EXPECT_EQ(camera.work()[2].sx, 0);
    EXPECT_EQ(camera.work()[2].sy, 0);
    EXPECT_TRUE(screen.calls.empty());  // no faces, no triangles
}

TEST_F(Camera, NearFacesAreDroppedWholeAndAddNoNormal) {
    struct case_ {
        int32_t z;
        bool kept;
    };
    for (const case_ c : {case_{1, false}, case_{2, true}, case_{0, false}, case_{-50, false}}) {
        SCOPED_TRACE(c.z);
        space s;
        s.add_vertex(vertex(0, 0, 1000));
        s.add_vertex(vertex(0, 100, 1000));
        s.add_vertex(vertex(100, 0, c.z));
        s.add_plane(plane(0, 1, 2, &block_a, 0, 0));
        screen.calls.clear();
        camera.draw(s);
        for (const vertex& w : camera.work()) EXPECT_EQ(is_zero(w.normal), !c.kept);
        EXPECT_EQ(screen.calls.size(), c.kept ? 1u : 0u);
    }
}

TEST_F(Camera, FacesNotTurnedTowardsTheViewerAreNotDrawnButTheirNormalsCount) {
    space s;
    add_face(s, 0, 0, 1000, 160, /*turned_away=*/true);
    // Corners all on row y = 0 project onto one screen row: no screen area, but a 3D normal.
    s.add_vertex(vertex(0, 0, 1000));
    s.add_vertex(vertex(100, 0, 2000));
    s.add_vertex(vertex(0, 0, 3000));
    s.add_plane(plane(3, 4, 5, &block_a, 0, 0));
    camera.draw(s);
    EXPECT_TRUE(screen.calls.empty());
    for (int i = 0; i < 3; ++i) {
        const vector n = camera.work()[static_cast<size_t>(i)].normal;
        EXPECT_TRUE(n.x == 0 && n.y == 0 && n.z < 0) << i;  // towards the viewer: turned away
    }
    for (int i = 3; i < 6; ++i) {
        const vector n = camera.work()[static_cast<size_t>(i)].normal;
        EXPECT_TRUE(n.x == 0 && n.y == 744 && n.z == 0) << i;
    }
}

TEST_F(Camera, PaintsFarthestFirstAndEqualDepthsLastInsertedFirst) {
    space s;
    add_face(s, 0, 0, 1000, 100, false, &block_a);    // A
    add_face(s, -200, 0, 1000, 100, false, &block_b); // B, same depth sum as A
    add_face(s, 0, -200, 3000, 300, false, &block_a); // C, farthest
    add_face(s, 0, 200, 500, 50, false, &block_b);    // D, nearest
    camera.draw(s);
    ASSERT_EQ(screen.calls.size(), 4u);
    EXPECT_EQ(screen.calls[0].corners[0].z, 3000);
    EXPECT_EQ(screen.calls[1].corners[0].x, -200);  // B before A, so A ends on top
    EXPECT_EQ(screen.calls[1].tex, &block_b);
    EXPECT_EQ(screen.calls[2].corners[0].x, 0);
    EXPECT_EQ(screen.calls[2].tex, &block_a);
    EXPECT_EQ(screen.calls[3].corners[0].z, 500);
}

TEST_F(Camera, TriangleGetsCornersInFaceOrderAndTheirShades) {
    space s;
    add_face(s, 0, 0, 1000, 600);
    camera.draw(s);
    ASSERT_EQ(screen.calls.size(), 1u);
    const triangle_call& c = screen.calls[0];
    EXPECT_EQ(c.tex, &block_a);
    EXPECT_EQ(c.corners[0].sx, 159);
    EXPECT_EQ(c.corners[0].sy, 99);
    EXPECT_EQ(c.corners[1].sy, 99 + 306);
    EXPECT_EQ(c.corners[2].sx, 159 + 306);
    // Seen head-on at the centre: the highlight saturates; the corners off axis are darker.
    EXPECT_EQ(c.shades[0], 0xFFFFFF);
    const vector n = camera.work()[1].normal;
    const vector h = vector(0, 600 / 16, 1000 / 16) + vector(0, 600 / 16, 1000 / 16);
    EXPECT_EQ(c.shades[1], shade(cosine(h, n)));
    EXPECT_LT(c.shades[1], 0xFFFFFF);
    // The face normal points away from the viewer.
    EXPECT_GT(n.z, 0);
}

TEST(Shade, AmbientDiffuseAndHighlight) {
    struct case_ {
        double cos;
        int32_t expected;
    };
    const case_ cases[] = {
        {0.0, 0x333332},  {0.05, 0x333332}, {-1.0, 0x333332}, {std::numeric_limits<double>::quiet_NaN(), 0x333332},
        {0.5, 0x5001FE},  {0.9, 0x9E4EDF},  {0.97, 0xFFFFFF}, {1.0, 0xFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(shade(c.cos), c.expected) << c.cos;
}

// The shade as the lighting defines it, pow and all, against the camera's quicker form, for
// every kind of cosine: a dense sweep over the range that occurs (including sums that come
// within 1e-6 of an integer, where the quick form hands over to pow), random values, and
// the ones outside it (above 1, which dot products that wrap can give, and huge ones that
// leave the 32-bit range).
TEST(Shade, EqualsTheFormulaWithPowForEveryCosine) {
    auto formula = [](double c) {
        if (!(c >= 0.05)) c = 0.05;
        const int32_t v = wrap::add(wrap::trunc(same_math::pow(c, 15.0) * 16777215.0 + c * 4194303.0), 0x2FFFFF);
        return std::clamp<int32_t>(v, 0, 0xFFFFFF);
    };
    int near_integers = 0;
    for (int i = 0; i <= 4000000; ++i) {
        const double c = 0.04 + i * (0.97 / 4000000);
        const double sum = same_math::pow(c, 15.0) * 16777215.0 + c * 4194303.0;
        if (std::fabs(sum - std::round(sum)) < 1e-6) ++near_integers;
        ASSERT_EQ(shade(c), formula(c)) << c;
    }
    EXPECT_GT(near_integers, 0);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 1000000; ++i) {
        const double c = unit(rng);
        ASSERT_EQ(shade(c), formula(c)) << c;
    }
    for (const double c : {1.0, std::nextafter(1.0, 2.0), 1.01, 1.5, 2.0, 3.1, 1e3, 1e30, 1e300,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::nextafter(0.05, 0.0), 0.05, std::nextafter(0.05, 1.0)})
        EXPECT_EQ(shade(c), formula(c)) << c;
}

TEST_F(Camera, DrawingTwiceGivesIdenticalCalls) {
    space s;
    s.set_angles(20, 30, 40);
    add_face(s, -300, -100, 200, 400);
    add_face(s, 100, 50, -100, 300);
    add_face(s, -50, 0, 300, 250, true);
    s.add_plane(plane(0, 4, 8, &block_a, 0, 0));
    s.add_plane(plane(8, 4, 0, &block_a, 0, 0));
    camera.camera = vector(0, 0, -2000);
    camera.draw(s);
    const std::vector<triangle_call> first = screen.calls;
    const std::vector<vertex> work = camera.work();
    ASSERT_FALSE(first.empty());
    screen.calls.clear();
    camera.draw(s);
    ASSERT_EQ(screen.calls.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(screen.calls[i].corners[k].sx, first[i].corners[k].sx);
            EXPECT_EQ(screen.calls[i].corners[k].sy, first[i].corners[k].sy);
            EXPECT_EQ(screen.calls[i].corners[k].z, first[i].corners[k].z);
            EXPECT_EQ(screen.calls[i].shades[k], first[i].shades[k]);
        }
    }
    // The display scrambled its copies, not the camera's work array.
    for (size_t i = 0; i < work.size(); ++i) EXPECT_EQ(camera.work()[i].sy, work[i].sy);
}

// Faces listed far to near (or near to far) make the unbalanced tree a single chain of
// front (or back) links as long as the face count.
TEST_F(Camera, ChainedTreesPaintInDepthOrder) {
    constexpr int faces = 2000;
    for (const bool far_to_near : {true, false}) {
        SCOPED_TRACE(far_to_near ? "far to near" : "near to far");
        space s;
        for (int j = 0; j < faces; ++j) {
            const int32_t z = 1000 + 10 * (far_to_near ? faces - j : j + 1);
            add_face(s, 0, 0, z, z / 2);
        }
        screen.calls.clear();
        camera.draw(s);
        ASSERT_EQ(screen.calls.size(), static_cast<size_t>(faces));
        bool ordered = true;
        for (size_t i = 1; i < screen.calls.size(); ++i)
            ordered = ordered && screen.calls[i - 1].corners[0].z > screen.calls[i].corners[0].z;
        EXPECT_TRUE(ordered);
    }
}

// A depth tree whose chain is 100000 nodes deep, far too deep for a recursive walk. Filing
// that many faces through `insert` takes quadratic time, so the chain is linked directly
// in the node pool.
TEST_F(Camera, HundredThousandDeepChainPaintsWithoutRecursion) {
    constexpr int faces = 100000;
    space s;
    for (int j = 0; j < faces; ++j) {
        const int32_t z = 1000 + 10 * (faces - j);  // face j is the j-th farthest
        add_face(s, 0, 0, z, z / 2);
    }
    render r;
    r.attach(&screen);
    space vertices_only;
    for (int i = 0; i < s.vertex_count(); ++i) vertices_only.add_vertex(s.get_vertex(i));
    r.draw(vertices_only);  // projects the vertices; no faces, so nothing is painted
    ASSERT_TRUE(screen.calls.empty());

    for (const bool front_chain : {true, false}) {
        SCOPED_TRACE(front_chain ? "front chain" : "back chain");
        depth_tree tree(r);
        tree.pool.reserve(faces);
        sortnode* previous = nullptr;
        for (int k = 0; k < faces; ++k) {
            // A front chain starts at the farthest face, a back chain at the nearest.
            const int j = front_chain ? k : faces - 1 - k;
            const plane f = s.get_plane(j);
            tree.pool.push_back(sortnode{nullptr, nullptr, f, r.work()[static_cast<size_t>(f.a)].z * 3});
            sortnode* node = &tree.pool.back();
            if (previous == nullptr) tree.root = node;
            else (front_chain ? previous->front : previous->back) = node;
            previous = node;
        }
        screen.calls.clear();
        screen.calls.reserve(faces);
        tree.paint(tree.root);
        EXPECT_EQ(tree.root, nullptr);
        ASSERT_EQ(screen.calls.size(), static_cast<size_t>(faces));
        bool ordered = true;
        for (size_t i = 1; i < screen.calls.size(); ++i)
            ordered = ordered && screen.calls[i - 1].corners[0].z > screen.calls[i].corners[0].z;
        EXPECT_TRUE(ordered);
    }
}

TEST_F(Camera, FacesNamingMissingVerticesAreSkipped) {
    space s;
    add_face(s, 0, 0, 1000, 100);
    s.add_plane(plane(0, 1, 3, &block_b, 0, 0));
    s.add_plane(plane(-1, 1, 2, &block_b, 0, 0));
    s.add_plane(plane(0, 1000000, 2, &block_b, 0, 0));
    camera.draw(s);
    ASSERT_EQ(screen.calls.size(), 1u);
    EXPECT_EQ(screen.calls[0].tex, &block_a);
}

TEST_F(Camera, DepthTreeFiledFaceByFaceKeepsItsLinksAsItGrows) {
    // Faces filed one by one grow the node pool from nothing; the links must survive, and
    // the tree's end paints what is left.
    space s;
    for (int j = 0; j < 40; ++j) add_face(s, 0, 0, 1000 + 10 * (j % 7), 100);
    camera.project(s);
    {
        depth_tree tree(camera);
        for (int j = 0; j < 40; ++j) tree.insert(s.get_plane(j));
        EXPECT_TRUE(screen.calls.empty());
    }
    ASSERT_EQ(screen.calls.size(), 40u);
    for (size_t i = 1; i < screen.calls.size(); ++i)
        EXPECT_GE(screen.calls[i - 1].corners[0].z, screen.calls[i].corners[0].z);
}

// Two objects drawn as one give the calls and the work array of the object merged from
// them: turned and moved objects, faces that cross between them by number (a first object's
// face naming the second's vertices, as in the merged object), faces naming no vertex, faces
// without a texture, and depth sums shared between the two objects' faces.
TEST_F(Camera, TwoObjectsDrawnAsOneEqualTheirMergedObject) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> coord(-600, 600);
    auto make = [&](space& s, int32_t vertices, int32_t faces, int32_t spread) {
        for (int32_t i = 0; i < vertices; ++i)
            s.add_vertex(vertex(coord(rng), coord(rng), coord(rng) / 4 * 4, coord(rng) << 10, coord(rng) << 10, 0));
        std::uniform_int_distribution<int32_t> corner(-2, vertices + spread);
        for (int32_t j = 0; j < faces; ++j)
            s.add_plane(plane(corner(rng), corner(rng), corner(rng), j % 7 == 0 ? nullptr : &block_b, 0, 0));
    };
    for (int round = 0; round < 4; ++round) {
        space first, second;
        make(first, 40, 120, 30);
        make(second, 30, 90, 4);
        first.set_angles(10 + round * 40, 25, round * 70);
        second.set_angles(200, round * 33, 5);
        first.set_position(-300, round * 50, 200);
        second.set_position(250, -100, -200);
        camera.camera = vector(0, 0, -3000);

        space merged;
        merged.merge(first);
        merged.merge(second);
        camera.draw(merged);
        const std::vector<triangle_call> expected = screen.calls;
        const std::vector<vertex> expected_work = camera.work();
        ASSERT_GT(expected.size(), 20u);
        screen.calls.clear();
        camera.draw(first, second);
        ASSERT_EQ(screen.calls.size(), expected.size()) << round;
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_TRUE(screen.calls[i] == expected[i]) << round << " " << i;
        ASSERT_EQ(camera.work().size(), expected_work.size());
        for (size_t i = 0; i < expected_work.size(); ++i)
            ASSERT_EQ(std::memcmp(&camera.work()[i], &expected_work[i], sizeof(vertex)), 0) << round << " " << i;
        screen.calls.clear();
    }
}

// The projection against the integer formula, for coordinates whose products with the focal
// length wrap, quotients at the ends of the 32-bit range (z = 1) and random vertices.
TEST_F(Camera, ProjectionEqualsTheIntegerFormulaAtTheEdges) {
    space s;
    const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -4210753, -4210752, -1, 0, 1, 4210752, 4210753, INT32_MAX};
    for (const int32_t x : edges)
        for (const int32_t z : {1, 2, 3, 1000, INT32_MAX}) s.add_vertex(vertex(x, wrap::neg(x), z));
    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 2000; ++i) s.add_vertex(vertex(any(rng), any(rng), std::max(1, any(rng) >> (i % 31))));
    camera.draw(s);
    ASSERT_EQ(camera.work().size(), static_cast<size_t>(s.vertex_count()));
    for (int32_t i = 0; i < s.vertex_count(); ++i) {
        const vertex& v = s.verts[static_cast<size_t>(i)];
        const vertex& w = camera.work()[static_cast<size_t>(i)];
        ASSERT_EQ(w.sx, wrap::add(159, wrap::div(wrap::mul(v.x, 510), v.z))) << v.x << " " << v.z;
        ASSERT_EQ(w.sy, wrap::add(99, wrap::div(wrap::mul(v.y, 510), v.z))) << v.y << " " << v.z;
    }
}
