// Vector operations: wrapping integer arithmetic, truncating deltas, the 0.1 in `length`
// and the zero guard in `cosine`, and the sign of `facing`.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "geometry/vector.h"

namespace {

// The checks are EXPECT, not ASSERT, so one wrong component does not hide the other two.
void expect_vector(vector v, int32_t x, int32_t y, int32_t z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

// Sets the screen coordinates alone, so the `facing` cases rest on sx and sy.
vertex at_screen(int32_t sx, int32_t sy) {
    vertex v;
    v.sx = sx;
    v.sy = sy;
    return v;
}

}  // namespace

TEST(VectorOps, ArithmeticWrapsAtThirtyTwoBits) {
    // 2^31 does not fit in an int32_t, so negating INT32_MIN wraps back to INT32_MIN.
    expect_vector(-vector(1, -2, INT32_MIN), -1, 2, INT32_MIN);
    expect_vector(vector(INT32_MAX, 1, -5) + vector(1, 2, 3), INT32_MIN, 3, -2);
    expect_vector(vector(INT32_MIN, 1, 0) - vector(1, 2, 0), INT32_MAX, -1, 0);
    expect_vector(cross(vector(1, 0, 0), vector(0, 1, 0)), 0, 0, 1);
    expect_vector(cross(vector(2, 3, 4), vector(5, 6, 7)), 3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5);
    EXPECT_EQ(dot(vector(1, 2, 3), vector(4, -5, 6)), 12);
    // 65536 * 65536 wraps to 0.
    EXPECT_EQ(dot(vector(65536, 1, 0), vector(65536, 1, 0)), 1);
}

TEST(VectorOps, LengthAddsATenthAndGivesZeroForAWrappedSum) {
    // The 0.1 is added under the root: sqrt(0 + 0.1) = 0.316..., so even the zero vector has a
    // length above 0.
    EXPECT_DOUBLE_EQ(length(vector(0, 0, 0)), 0.31622776601683794);
    EXPECT_DOUBLE_EQ(length(vector(3, 4, 0)), std::sqrt(25.1));
    EXPECT_EQ(length(vector(46341, 0, 0)), 0.0);  // 46341^2 wraps negative
}

TEST(VectorOps, Cosine) {
    struct case_ {
        vector p, q;
        double expected;
    };
    // Both lengths carry the 0.1, so a unit vector against itself gives 1 / (sqrt(1.1) *
    // sqrt(1.1)) = 1 / 1.1, not 1.
    const case_ cases[] = {
        {{1, 0, 0}, {1, 0, 0}, 1.0 / 1.1},
        {{100, 0, 0}, {100, 0, 0}, 10000.0 / 10000.1},
        {{1, 0, 0}, {0, 1, 0}, 0.0},
        {{3, 4, 0}, {-3, -4, 0}, -25.0 / 25.1},
        {{0, 0, 0}, {7, 8, 9}, 0.0},
        {{46341, 0, 0}, {1, 0, 0}, 0.0},  // wrapped length: the zero guard, not a division by 0
    };
    for (const auto& c : cases) {
        const double got = cosine(c.p, c.q);
        EXPECT_FALSE(std::isnan(got));
        // The product of two rounded square roots can miss 1.1 or 25.1 by a last bit, hence a
        // tolerance rather than equality.
        EXPECT_NEAR(got, c.expected, 1e-15) << c.p.x << "," << c.p.y << "," << c.p.z;
    }
}

TEST(VectorOps, DeltaSubtractsThenTruncatesTowardZero) {
    const vertex r(100, 100, 100);
    // The first argument is subtracted from the second, then divided by 16: -17 gives -1, -15
    // gives 0 and 31 gives 1. An arithmetic shift would round down to -2 and -1 instead.
    expect_vector(delta(r, vertex(100 - 17, 100 - 15, 100 + 31)), -1, 0, 1);
    expect_vector(delta(r, vertex(100 - 32, 100, 100)), -2, 0, 0);
    // The difference is formed in full first: it wraps, then divides.
    expect_vector(delta(vertex(-1, 0, 0), vertex(INT32_MAX, 0, 0)), INT32_MIN / 16, 0, 0);
}

TEST(VectorOps, FacingIsTwiceTheSignedScreenArea) {
    // Counter-clockwise as seen with sy growing downwards; swapping the last two corners flips the
    // sign.
    vertex ccw[3] = {at_screen(0, 0), at_screen(0, 10), at_screen(10, 0)};
    EXPECT_EQ(facing(ccw), 100);
    vertex cw[3] = {at_screen(0, 0), at_screen(10, 0), at_screen(0, 10)};
    EXPECT_EQ(facing(cw), -100);
    vertex line[3] = {at_screen(0, 0), at_screen(5, 5), at_screen(10, 10)};
    EXPECT_EQ(facing(line), 0);
}

TEST(Records, Initialisers) {
    EXPECT_EQ(plane().tag, -1);
    EXPECT_EQ(plane(1, 2, 3, nullptr, 0, -1).tag, -1);
    EXPECT_EQ(plane(1, 2, 3, nullptr, 7, 5).tag, 5);
    // Distinct values make swapped constructor arguments show up.
    const vertex v(1, 2, 3, 4, 5, 6);
    expect_vector(v.normal, 0, 0, 0);
    EXPECT_EQ(v.u, 4);
    EXPECT_EQ(v.v, 5);
    EXPECT_EQ(v.tag, 6);
}
