// `space`: the rigid object's storage, its rotation (kept only as sines and cosines),
// the world-space `transform` of one vertex, and `merge`, which bakes another object's
// rotation and position into copies of its vertices.
#include "geometry/space.h"


#include "arith.h"
#include "math/same_math.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

space::space() {
    set_angles(0.0, 0.0, 0.0);
    set_position(0, 0, 0);
}

space::~space() = default;

vertex space::get_vertex(int32_t i) const { return verts[static_cast<size_t>(i)]; }

plane space::get_plane(int32_t i) const { return planes[static_cast<size_t>(i)]; }

void space::set_position(int32_t x, int32_t y, int32_t z) {
    px = x;
    py = y;
    pz = z;
}

namespace {

// Degrees to radians with the shortened constant 3.141592, dividing first: 360 degrees
// come out slightly short of a full turn, and the objects' motion depends on it.
double radians(double degrees) { return degrees / 180.0 * 3.141592; }

}  // namespace

void space::set_angles(double first, double second, double third) {
    const double r1 = radians(first);
    const double r2 = radians(second);
    const double r3 = radians(third);
    sin1 = same_math::sin(r1);
    cos1 = same_math::cos(r1);
    sin2 = same_math::sin(r2);
    cos2 = same_math::cos(r2);
    sin3 = same_math::sin(r3);
    cos3 = same_math::cos(r3);
}

vertex space::transform(int32_t i) const {
    const vertex& s = verts[static_cast<size_t>(i)];
    const double x = s.x, y = s.y, z = s.z;
    // Second angle turns x-y, third turns x-z, first turns y-z, in that order.
    const double p = cos2 * x - sin2 * y;
    const double q = sin2 * x + cos2 * y;
    const double xr = cos3 * p - sin3 * z;
    const double r = sin3 * p + cos3 * z;
    const double yr = sin1 * r + cos1 * q;
    const double zr = cos1 * r - sin1 * q;
    return vertex(wrap::trunc(static_cast<double>(px) + xr), wrap::trunc(static_cast<double>(py) + yr),
                  wrap::trunc(static_cast<double>(pz) + zr), s.u, s.v, s.tag);
}

namespace {

#ifdef __SSE2__
// Both lanes truncated toward zero as wrap::trunc does: the conversion of both at once
// when both lie inside the 32-bit range, each on its own otherwise.
void truncate_pair(__m128d d, int32_t& low, int32_t& high) {
    const __m128d inside = _mm_and_pd(_mm_cmpgt_pd(d, _mm_set1_pd(-2147483649.0)),
                                      _mm_cmplt_pd(d, _mm_set1_pd(2147483648.0)));
    if (_mm_movemask_pd(inside) == 3) {
        const __m128i t = _mm_cvttpd_epi32(d);
        low = _mm_cvtsi128_si32(t);
        high = _mm_cvtsi128_si32(_mm_shuffle_epi32(t, 1));
        return;
    }
    low = wrap::trunc(_mm_cvtsd_f64(d));
    high = wrap::trunc(_mm_cvtsd_f64(_mm_unpackhi_pd(d, d)));
}
#endif

}  // namespace

void space::transform_all(vertex* out) const {
#ifdef __SSE2__
    // transform's sums two at a time, each lane in transform's order: a - b is a + (-b)
    // and (-s) * y is -(s * y), exactly, so the negated sines give the same values.
    const __m128d turn2_x = _mm_setr_pd(cos2, sin2), turn2_y = _mm_setr_pd(-sin2, cos2);
    const __m128d turn3_p = _mm_setr_pd(cos3, sin3), turn3_z = _mm_setr_pd(-sin3, cos3);
    const __m128d turn1_r = _mm_setr_pd(sin1, cos1), turn1_q = _mm_setr_pd(cos1, -sin1);
    const __m128d moved_xy = _mm_setr_pd(static_cast<double>(px), static_cast<double>(py));
    const double moved_z = static_cast<double>(pz);
    for (int32_t i = 0; i < nverts; ++i) {
        const vertex& s = verts[static_cast<size_t>(i)];
        const __m128d x = _mm_set1_pd(s.x), y = _mm_set1_pd(s.y), z = _mm_set1_pd(s.z);
        const __m128d pq = _mm_add_pd(_mm_mul_pd(turn2_x, x), _mm_mul_pd(turn2_y, y));  // p, q
        const __m128d xr_r = _mm_add_pd(_mm_mul_pd(turn3_p, _mm_unpacklo_pd(pq, pq)), _mm_mul_pd(turn3_z, z));
        const __m128d yr_zr = _mm_add_pd(_mm_mul_pd(turn1_r, _mm_unpackhi_pd(xr_r, xr_r)),
                                         _mm_mul_pd(turn1_q, _mm_unpackhi_pd(pq, pq)));
        int32_t wx, wy;
        truncate_pair(_mm_add_pd(moved_xy, _mm_unpacklo_pd(xr_r, yr_zr)), wx, wy);
        const int32_t wz = wrap::trunc(moved_z + _mm_cvtsd_f64(_mm_unpackhi_pd(yr_zr, yr_zr)));
        out[i] = vertex(wx, wy, wz, s.u, s.v, s.tag);
    }
#else
    for (int32_t i = 0; i < nverts; ++i) out[i] = space::transform(i);
#endif
}

void space::add_vertex(const vertex& record) {
    verts.push_back(record);
    ++nverts;
}

void space::add_plane(const plane& record) {
    planes.push_back(record);
    ++nplanes;
    if (record.tex == nullptr) {
        planes.back().tex = default_tex;
        planes.back().extra = default_extra;
    }
}

void space::merge(const space& other) {
    const int32_t base = nverts;
    // Both counts are taken first, so even a (disallowed) merge into itself ends.
    const int32_t n = other.nverts;
    const int32_t m = other.nplanes;
    for (int32_t i = 0; i < n; ++i) add_vertex(other.transform(i));
    for (int32_t j = 0; j < m; ++j) {
        const plane f = other.get_plane(j);
        add_plane(plane(wrap::add(f.a, base), wrap::add(f.b, base), wrap::add(f.c, base), f.tex, f.extra,
                        f.tag));
    }
}
