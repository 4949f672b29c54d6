// The rasteriser's division by reciprocals against the plain truncating division, over
// every divisor it treats on its own (below 2, the table's range, past it) and dividends
// at the edges of the 32-bit range.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "arith.h"
#include "display/raster.h"

namespace {

TEST(reciprocal_quotient, equals_the_plain_division_for_every_divisor_kind) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -65536, -1025, -1, 0, 1, 39, 40, 1023, 65535, INT32_MAX - 1,
                             INT32_MAX};
    for (int32_t d = -3; d <= raster::reciprocal_count + 3; ++d) {
        for (const int32_t a : edges) ASSERT_EQ(raster::quotient(a, d), wrap::div(a, d)) << a << " / " << d;
        // The largest quotients, with the remainders at both ends (where a reciprocal
        // that is a little too large or too small shows first), of both signs.
        if (d >= 1) {
            const int64_t top = (int64_t{INT32_MAX} / d) * d;
            for (const int64_t a : {top, top - 1, top + d - 1 <= INT32_MAX ? top + d - 1 : top - d + 1}) {
                ASSERT_EQ(raster::quotient(static_cast<int32_t>(a), d), wrap::div(static_cast<int32_t>(a), d))
                    << a << " / " << d;
                ASSERT_EQ(raster::quotient(static_cast<int32_t>(-a), d), wrap::div(static_cast<int32_t>(-a), d))
                    << -a << " / " << d;
            }
        }
        for (int i = 0; i < 64; ++i) {
            const int32_t a = any(rng);
            ASSERT_EQ(raster::quotient(a, d), wrap::div(a, d)) << a << " / " << d;
        }
    }
    for (const int32_t d : {INT32_MIN, -1024, 4096, 1 << 20, INT32_MAX})
        for (const int32_t a : edges) ASSERT_EQ(raster::quotient(a, d), wrap::div(a, d)) << a << " / " << d;
}

}  // namespace

namespace {

// A span's three steps the quick way against the plain divisions, for every width a span
// can have (including differences of ends that wrapped) and dividends at the 32-bit ends.
TEST(span_steps, equal_the_plain_divisions_for_every_width) {
    std::mt19937 rng(12);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -65536, -1025, -1, 0, 1, 39, 1023, 65535, INT32_MAX - 1,
                             INT32_MAX};
    std::vector<int32_t> widths = {INT32_MIN, -2, -1, 0, 65535, 65536, 1 << 30, INT32_MAX - 1, INT32_MAX};
    for (int32_t n = 1; n <= 1100; ++n) widths.push_back(n);
    for (const int32_t n : widths) {
        auto check = [n](int32_t u, int32_t v, int32_t s) {
            const raster::span_steps quick = raster::reciprocal_division::steps(u, v, s, n);
            const raster::span_steps plain = raster::plain_division::steps(u, v, s, n);
            ASSERT_EQ(quick.du, plain.du) << u << " / " << n;
            ASSERT_EQ(quick.dv, plain.dv) << v << " / " << n;
            ASSERT_EQ(quick.ds, plain.ds) << s << " / " << n << " + 1";
        };
        for (const int32_t a : edges)
            for (const int32_t b : edges) check(a, b, a);
        for (int i = 0; i < 64; ++i) check(any(rng), any(rng), any(rng));
    }
}

}  // namespace
