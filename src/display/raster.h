// The rasteriser's steps, shared by `vga::triangle` and the plain
// reference: setting a triangle up, filling its rows and filling one span, each over a
// way of dividing. The show divides an edge's steps by reciprocals and a span's in double
// precision; the reference by the plain truncating division, and the two give the same
// results.
//
// All arithmetic on coordinates wraps (corners far outside the screen can overflow) and
// divisions go through wrap::div, which cannot trap. Whatever the values, the only pixels
// written lie inside the clip rectangle: rows are clamped into it before any row is drawn
// and every span is cut to its columns. The rectangle used is the viewport cut to the
// frame, which is the viewport itself whenever it lies inside the frame, as it always does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "arith.h"
#include "display/texture.h"
#include "display/vga.h"
#include "geometry/vector.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace raster {

// A point moving down one edge: 16.16 x, texture coordinates and shade.
struct edge_point {
    int32_t x, u, v, s;
};

struct edge_step {
    int32_t dx, du, dv, ds;
};

// A triangle once it is set up: sorted, clamped to the clip rectangle's rows and with its
// edges stepped to its first row. Rows top..middle-1 lie between the long edge and the
// upper short edge, rows middle..bottom-1 between the long edge and the lower one.
struct set_up_triangle {
    const texture* tex;
    edge_point long_edge, short_edge;   // at row `top`
    // Per row: along the long edge (top to bottom corner), the upper short edge (top to
    // middle corner) and the lower one (middle to bottom corner).
    edge_step long_step, upper_step, lower_step;
    int32_t top, middle, bottom;
};

// Division truncating toward zero by a small positive divisor, as a multiplication: for
// every 32-bit magnitude n and 1 <= d < 1024, floor(n / d) = (M * n) >> 63 with
// M = ceil(2^63 / d): M * d exceeds 2^63 by e < d, and e * n < 2^41 stays far below 2^63,
// so the product's excess never reaches the next integer. Row counts and span widths are
// almost always below the table's size; every other divisor takes wrap::div, so the
// results are wrap::div's in every case. The sign is taken off and put back by masks: in
// small triangles both signs come about equally often, and a branch on it would be
// guessed wrong half the time.
constexpr int32_t reciprocal_count = 1024;

struct reciprocal_table {
    uint64_t m[reciprocal_count];
    reciprocal_table() {
        m[0] = 0;
        for (int32_t d = 1; d < reciprocal_count; ++d)
            m[d] = ((uint64_t{1} << 63) + static_cast<uint64_t>(d) - 1) / static_cast<uint64_t>(d);
    }
};
inline const reciprocal_table reciprocals;

inline int32_t quotient(int32_t a, int32_t d) {
    if (static_cast<uint32_t>(d) - 1u >= static_cast<uint32_t>(reciprocal_count - 1)) return wrap::div(a, d);
    const uint32_t sign = 0u - (static_cast<uint32_t>(a) >> 31);  // all ones when a < 0
    const uint32_t magnitude = (static_cast<uint32_t>(a) ^ sign) - sign;
    const auto q = static_cast<uint32_t>(
        (static_cast<unsigned __int128>(reciprocals.m[d]) * magnitude) >> 63);
    return static_cast<int32_t>((q ^ sign) - sign);
}

// A span's three steps over its width n: du = u / n, dv = v / n, ds = s / (n + 1).
struct span_steps {
    int32_t du, dv, ds;
};

// The two ways of dividing: the plain one and the quick one, giving the same results.
struct plain_division {
    static int32_t div(int32_t a, int32_t d) { return wrap::div(a, d); }
    // An edge's four differences over its rows.
    static edge_step edge(int32_t dx, int32_t du, int32_t dv, int32_t ds, int32_t rows) {
        return {wrap::div(dx, rows), wrap::div(du, rows), wrap::div(dv, rows), wrap::div(ds, rows)};
    }
    static span_steps steps(int32_t u, int32_t v, int32_t s, int32_t n) {
        return {wrap::div(u, n), wrap::div(v, n), wrap::div(s, wrap::add(n, 1))};
    }
};
struct reciprocal_division {
    static int32_t div(int32_t a, int32_t d) { return quotient(a, d); }
#ifdef __SSE2__
    // The four quotients in double precision, two at a time, exact as the span's are.
    static edge_step edge(int32_t dx, int32_t du, int32_t dv, int32_t ds, int32_t rows) {
        if (rows < 1) return plain_division::edge(dx, du, dv, ds, rows);
        const __m128d r = _mm_set1_pd(static_cast<double>(rows));
        const __m128i xu = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_setr_epi32(dx, du, 0, 0)), r));
        const __m128i vs = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_setr_epi32(dv, ds, 0, 0)), r));
        alignas(16) int32_t q[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(q), _mm_unpacklo_epi64(xu, vs));
        return {q[0], q[1], q[2], q[3]};
    }
#else
    static edge_step edge(int32_t dx, int32_t du, int32_t dv, int32_t ds, int32_t rows) {
        return {quotient(dx, rows), quotient(du, rows), quotient(dv, rows), quotient(ds, rows)};
    }
#endif
#ifdef __SSE2__
    // In double precision, side by side: the quotient of two 32-bit integers is rounded by
    // less than 2^-22 / d, closer than any fraction k / d comes to an integer, so truncating
    // it gives the integer quotient exactly, and every quotient here lies inside the 32-bit
    // range (d >= 1). No table and no branch: spans are short and many.
    static span_steps steps(int32_t u, int32_t v, int32_t s, int32_t n) {
        if (n < 1 || n == INT32_MAX) return plain_division::steps(u, v, s, n);  // n + 1 would wrap
        const __m128d width = _mm_set1_pd(static_cast<double>(n));
        const __m128i uv = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_setr_epi32(u, v, 0, 0)), width));
        const double shade_step = static_cast<double>(s) / (static_cast<double>(n) + 1.0);
        return {_mm_cvtsi128_si32(uv), _mm_cvtsi128_si32(_mm_shuffle_epi32(uv, 1)),
                _mm_cvttsd_si32(_mm_set_sd(shade_step))};
    }
#else
    static span_steps steps(int32_t u, int32_t v, int32_t s, int32_t n) {
        return {quotient(u, n), quotient(v, n), quotient(s, wrap::add(n, 1))};
    }
#endif
};

// The per-row steps of an edge from one corner to another over `rows` rows.
template <typename D>
edge_step gradient(const vertex& from, int32_t s_from, const vertex& to, int32_t s_to, int32_t rows) {
    return D::edge(fixed::from_int(wrap::sub(to.sx, from.sx)), wrap::sub(to.u, from.u), wrap::sub(to.v, from.v),
                   wrap::sub(s_to, s_from), rows);
}

inline void advance(edge_point& p, const edge_step& d, int32_t times) {
    p.x = wrap::add(p.x, wrap::mul(d.dx, times));
    p.u = wrap::add(p.u, wrap::mul(d.du, times));
    p.v = wrap::add(p.v, wrap::mul(d.dv, times));
    p.s = wrap::add(p.s, wrap::mul(d.ds, times));
}

inline void step(edge_point& p, const edge_step& d) {
    p.x = wrap::add(p.x, d.dx);
    p.u = wrap::add(p.u, d.du);
    p.v = wrap::add(p.v, d.dv);
    p.s = wrap::add(p.s, d.ds);
}

// Pixels xl..xr of the row whose first pixel is buffer[row], cut to the clip rectangle's
// columns. Steps are added before each pixel, so pixel xl already shows one step past the
// left end; the shade step divides by n + 1 so that the shade reaches sr at pixel xr.
// The frame's buffer and clip rectangle are the caller's, read once a triangle: the
// pixel stores could otherwise alias them and have them read again every span.
template <typename D>
void fill_span(uint32_t* buffer, const clip_rect& clip, int32_t row, int32_t xl, int32_t xr, int32_t ul, int32_t vl,
               int32_t ur, int32_t vr, int32_t sl, int32_t sr, const texture* tex) {
    if (xl >= clip.x1 || xr <= clip.x0 || xl >= xr) return;
    // Here xl < xr, so n >= 1 unless the difference wraps (never from a triangle's own
    // rows, whose ends are whole pixels of 16.16 positions).
    const int32_t n = wrap::sub(xr, xl);
    const span_steps steps = D::steps(wrap::sub(ur, ul), wrap::sub(vr, vl), wrap::sub(sr, sl), n);
    const int32_t du = steps.du, dv = steps.dv, ds = steps.ds;
    int32_t u = ul, v = vl, s = sl;
    if (xl < clip.x0) {
        const int32_t skipped = wrap::sub(clip.x0, xl);
        u = wrap::add(u, wrap::mul(du, skipped));
        v = wrap::add(v, wrap::mul(dv, skipped));
        s = wrap::add(s, wrap::mul(ds, skipped));
        xl = clip.x0;
    }
    if (xr > clip.x1) xr = clip.x1;

    // Here x0 <= xl and xr <= x1: only columns of the clip rectangle are written. The
    // steps wrap, so they run as unsigned sums.
    uint32_t u_at = static_cast<uint32_t>(u), v_at = static_cast<uint32_t>(v), s_at = static_cast<uint32_t>(s);
    const uint32_t u_step = static_cast<uint32_t>(du), v_step = static_cast<uint32_t>(dv),
                   s_step = static_cast<uint32_t>(ds);
    const uint8_t* texels = tex->texels;
    const uint32_t* shades = tex->shade;
    uint32_t* p = buffer + row + xl;
    uint32_t* const end = buffer + row + xr;
    for (; p <= end; ++p) {
        u_at += u_step;
        v_at += v_step;
        s_at += s_step;
        const uint32_t texel = texels[((v_at >> 8) & 0xFF00u) | ((u_at >> 16) & 0xFFu)];
        *p = shades[((s_at >> 8) & 0xFF00u) | texel];
    }
}

// The same span in the screen's buffer, cut to its clip rectangle.
template <typename D>
void fill_span(vga& screen, int32_t row, int32_t xl, int32_t xr, int32_t ul, int32_t vl, int32_t ur,
               int32_t vr, int32_t sl, int32_t sr, const texture* tex) {
    fill_span<D>(screen.buffer(), screen.clip(), row, xl, xr, ul, vl, ur, vr, sl, sr, tex);
}

// Everything a triangle does before its first row is drawn; false when nothing is drawn.
template <typename D>
bool set_up(const vga& screen, vertex* corners, const texture* tex, int32_t s0, int32_t s1, int32_t s2,
            set_up_triangle& out) {
    const clip_rect clip = screen.clip();

    // Trivial rejection on the corners as passed in.
    if (corners[0].sx < clip.x0 && corners[1].sx < clip.x0 && corners[2].sx < clip.x0) return false;
    if (corners[0].sx >= clip.x1 && corners[1].sx >= clip.x1 && corners[2].sx >= clip.x1) return false;
    if (corners[0].sy < clip.y0 && corners[1].sy < clip.y0 && corners[2].sy < clip.y0) return false;
    if (corners[0].sy >= clip.y1 && corners[1].sy >= clip.y1 && corners[2].sy >= clip.y1) return false;

    // Sort by row in the caller's array, shades carried along.
    int32_t shade[3] = {s0, s1, s2};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i <= j; ++i)
            if (corners[i].sy > corners[j].sy) {
                std::swap(corners[i], corners[j]);
                std::swap(shade[i], shade[j]);
            }
    // The long edge runs from the top corner to the bottom one; the short edge from the
    // top to the middle corner (the upper half) and on to the bottom (the lower half).
    vertex& top = corners[0];
    vertex& middle = corners[1];
    vertex& bottom = corners[2];

    // Row counts, each at least 1. A flat top moves the top corner up one row before
    // anything else is formed from it.
    int32_t upper_rows = wrap::sub(middle.sy, top.sy);
    if (upper_rows == 0) {
        upper_rows = 1;
        top.sy = wrap::sub(top.sy, 1);
    }
    const int32_t long_rows = wrap::sub(bottom.sy, top.sy);
    int32_t lower_rows = wrap::sub(bottom.sy, middle.sy);
    if (lower_rows == 0) lower_rows = 1;

    out.tex = tex;
    out.long_step = gradient<D>(top, shade[0], bottom, shade[2], long_rows);
    out.upper_step = gradient<D>(top, shade[0], middle, shade[1], upper_rows);
    out.lower_step = gradient<D>(middle, shade[1], bottom, shade[2], lower_rows);

    // Rows above the clip rectangle are skipped by stepping each edge past them: so many
    // rows along the long edge, the upper edge and the lower edge.
    int32_t skip_long = 0, skip_upper = 0, skip_lower = 0;
    if (top.sy < clip.y0) skip_long = skip_upper = wrap::sub(clip.y0, top.sy);
    if (middle.sy < clip.y0) {
        skip_upper = wrap::sub(middle.sy, top.sy);
        skip_lower = wrap::sub(clip.y0, middle.sy);
        skip_long = wrap::add(skip_upper, skip_lower);
    }

    for (int k = 0; k < 3; ++k) {
        if (corners[k].sy <= clip.y0)
            corners[k].sy = clip.y0;
        else if (corners[k].sy > clip.y1)
            corners[k].sy = clip.y1;
    }

    out.long_edge = {fixed::from_int(top.sx), top.u, top.v, shade[0]};
    out.short_edge = out.long_edge;
    advance(out.long_edge, out.long_step, skip_long);
    advance(out.short_edge, out.upper_step, skip_upper);
    advance(out.short_edge, out.lower_step, skip_lower);
    // Half-open rows, all inside [y0, y1] after the clamp above.
    out.top = top.sy;
    out.middle = middle.sy;
    out.bottom = bottom.sy;
    return true;
}

// The triangle's rows, top to bottom.
template <typename D>
void draw_rows(vga& screen, const set_up_triangle& t) {
    int32_t y = t.top;
    const int32_t stop = t.bottom;
    edge_point long_edge = t.long_edge;
    edge_point short_edge = t.short_edge;

    const int32_t* rows = screen.rows();
    const clip_rect clip = screen.clip();
    uint32_t* const buffer = screen.buffer();
    auto draw_row = [&](int32_t row) {
        const bool short_left = long_edge.x > short_edge.x;
        const edge_point& left = short_left ? short_edge : long_edge;
        const edge_point& right = short_left ? long_edge : short_edge;
        fill_span<D>(buffer, clip, rows[row], fixed::to_int(left.x), fixed::to_int(right.x), left.u, left.v,
                     right.u, right.v, left.s, right.s, t.tex);
    };
    for (const int32_t upper_end = std::min(t.middle, stop); y < upper_end; ++y) {
        draw_row(y);
        step(long_edge, t.long_step);
        step(short_edge, t.upper_step);
    }
    for (; y < stop; ++y) {
        draw_row(y);
        step(long_edge, t.long_step);
        step(short_edge, t.lower_step);
    }
}

// One triangle set up and filled at once; false when it was rejected (or the display is
// not open), in which case nothing was touched.
template <typename D>
bool fill_triangle(vga& screen, vertex* corners, const texture* tex, int32_t s0, int32_t s1, int32_t s2) {
    if (screen.buffer() == nullptr) return false;  // not open: nowhere to draw
    set_up_triangle t;
    if (!set_up<D>(screen, corners, tex, s0, s1, s2, t)) return false;
    draw_rows<D>(screen, t);
    return true;
}

}  // namespace raster
