// The triangle rasteriser: scan-line filling of one texture-mapped, Gouraud-shaded
// triangle into the true-colour buffer, in 16.16 fixed point, clipped to the viewport.
//
// All arithmetic on coordinates wraps (corners far outside the screen can overflow) and
// divisions go through wrap::div, which cannot trap. Whatever the values, the only pixels
// written lie inside the clip rectangle: rows are clamped into it before any row is drawn
// and every span is cut to its columns. The rectangle used is the viewport cut to the
// frame, which is the viewport itself whenever it lies inside the frame, as it always does.
#include <algorithm>
#include <utility>
#include <vector>

#include "arith.h"
#include "workers.h"
#include "display/triangle_batch.h"
#include "display/vga.h"

namespace {

// Division truncating toward zero by a small positive divisor, as a multiplication: for
// every 32-bit n and 2 <= d, floor(n / d) = (M * n) >> 64 with M = ceil(2^64 / d) (the
// 64-bit reciprocal is wide enough for all 32-bit dividends). Row counts and span widths
// are almost always below the table's size; every other divisor takes wrap::div, so the
// results are wrap::div's in every case.
constexpr int32_t reciprocal_count = 1024;

struct reciprocal_table {
    uint64_t m[reciprocal_count];
    reciprocal_table() {
        m[0] = m[1] = 0;
        for (int32_t d = 2; d < reciprocal_count; ++d) m[d] = UINT64_MAX / static_cast<uint64_t>(d) + 1;
    }
};
const reciprocal_table reciprocals;

inline int32_t quotient(int32_t a, int32_t d) {
    if (d < 2 || d >= reciprocal_count) return wrap::div(a, d);
    const uint32_t magnitude = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
    const auto q = static_cast<uint32_t>(
        (static_cast<unsigned __int128>(reciprocals.m[d]) * magnitude) >> 64);
    return static_cast<int32_t>(a < 0 ? 0u - q : q);
}

// The two ways of dividing: the plain one and the reciprocal one, giving the same results.
struct plain_division {
    static int32_t div(int32_t a, int32_t d) { return wrap::div(a, d); }
};
struct reciprocal_division {
    static int32_t div(int32_t a, int32_t d) { return quotient(a, d); }
};

template <typename D>
edge_step gradient(const vertex& from, int32_t s_from, const vertex& to, int32_t s_to, int32_t rows) {
    return {D::div(wrap::shl(wrap::sub(to.sx, from.sx), 16), rows),
            D::div(wrap::sub(to.u, from.u), rows), D::div(wrap::sub(to.v, from.v), rows),
            D::div(wrap::sub(s_to, s_from), rows)};
}

void advance(edge_point& p, const edge_step& d, int32_t times) {
    p.x = wrap::add(p.x, wrap::mul(d.dx, times));
    p.u = wrap::add(p.u, wrap::mul(d.du, times));
    p.v = wrap::add(p.v, wrap::mul(d.dv, times));
    p.s = wrap::add(p.s, wrap::mul(d.ds, times));
}

void step(edge_point& p, const edge_step& d) {
    p.x = wrap::add(p.x, d.dx);
    p.u = wrap::add(p.u, d.du);
    p.v = wrap::add(p.v, d.dv);
    p.s = wrap::add(p.s, d.ds);
}

}  // namespace

clip_rect vga::clip() const {
    clip_rect c = viewport_;
    if (c.x0 < 0) c.x0 = 0;
    if (c.y0 < 0) c.y0 = 0;
    if (c.x1 > max_x_) c.x1 = max_x_;
    if (c.y1 > max_y_) c.y1 = max_y_;
    return c;
}

namespace {

template <typename D>
void fill_span(vga& screen, int32_t row, int32_t xl, int32_t xr, int32_t ul, int32_t vl, int32_t ur,
               int32_t vr, int32_t sl, int32_t sr, const texture* tex);

// Everything a triangle does before its first row is drawn; false when nothing is drawn.
template <typename D>
bool set_up(const vga& screen, vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2,
            set_up_triangle& out) {
    const clip_rect c = screen.clip();
    vertex* t = records;

    // Trivial rejection on the corners as passed in.
    if (t[0].sx < c.x0 && t[1].sx < c.x0 && t[2].sx < c.x0) return false;
    if (t[0].sx >= c.x1 && t[1].sx >= c.x1 && t[2].sx >= c.x1) return false;
    if (t[0].sy < c.y0 && t[1].sy < c.y0 && t[2].sy < c.y0) return false;
    if (t[0].sy >= c.y1 && t[1].sy >= c.y1 && t[2].sy >= c.y1) return false;

    // Sort by row in the caller's array, shades carried along.
    int32_t shade[3] = {s0, s1, s2};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i <= j; ++i)
            if (t[i].sy > t[j].sy) {
                std::swap(t[i], t[j]);
                std::swap(shade[i], shade[j]);
            }
    vertex& a = t[0];
    vertex& b = t[1];
    vertex& cc = t[2];

    // Row counts, each at least 1. A flat top moves A up one row before anything else
    // is formed from it.
    int32_t h1 = wrap::sub(b.sy, a.sy);
    if (h1 == 0) {
        h1 = 1;
        a.sy = wrap::sub(a.sy, 1);
    }
    int32_t h2 = wrap::sub(cc.sy, a.sy);
    int32_t h3 = wrap::sub(cc.sy, b.sy);
    if (h3 == 0) h3 = 1;

    out.tex = tex;
    out.ac = gradient<D>(a, shade[0], cc, shade[2], h2);
    out.ab = gradient<D>(a, shade[0], b, shade[1], h1);
    out.bc = gradient<D>(b, shade[1], cc, shade[2], h3);

    // Rows above the clip rectangle are skipped by stepping the edges past them.
    int32_t k_ac = 0, k_ab = 0, k_bc = 0;
    if (a.sy < c.y0) k_ac = k_ab = wrap::sub(c.y0, a.sy);
    if (b.sy < c.y0) {
        k_ab = wrap::sub(b.sy, a.sy);
        k_bc = wrap::sub(c.y0, b.sy);
        k_ac = wrap::add(k_ab, k_bc);
    }

    for (int k = 0; k < 3; ++k) {
        if (t[k].sy <= c.y0)
            t[k].sy = c.y0;
        else if (t[k].sy > c.y1)
            t[k].sy = c.y1;
    }

    out.long_edge = {wrap::shl(a.sx, 16), a.u, a.v, shade[0]};
    out.short_edge = out.long_edge;
    advance(out.long_edge, out.ac, k_ac);
    advance(out.short_edge, out.ab, k_ab);
    advance(out.short_edge, out.bc, k_bc);
    // Half-open rows, all inside [y0, y1] after the clamp above.
    out.top = a.sy;
    out.middle = b.sy;
    out.bottom = cc.sy;
    return true;
}

// The triangle's rows within [from, to). Each row's edges are where stepping down from
// the first row puts them (k steps of a wrapping add are one wrapping multiply), so a
// triangle drawn band by band gives the very pixels it gives drawn whole.
template <typename D>
void draw_rows(vga& screen, const set_up_triangle& t, int32_t from, int32_t to) {
    int32_t y = std::max(t.top, from);
    const int32_t stop = std::min(t.bottom, to);
    if (y >= stop) return;
    edge_point long_edge = t.long_edge;
    edge_point short_edge = t.short_edge;
    advance(long_edge, t.ac, wrap::sub(y, t.top));
    if (y < t.middle) {
        advance(short_edge, t.ab, wrap::sub(y, t.top));
    } else {
        advance(short_edge, t.ab, wrap::sub(t.middle, t.top));
        advance(short_edge, t.bc, wrap::sub(y, t.middle));
    }

    auto draw_row = [&](int32_t row) {
        const bool short_left = long_edge.x > short_edge.x;
        const edge_point& l = short_left ? short_edge : long_edge;
        const edge_point& r = short_left ? long_edge : short_edge;
        fill_span<D>(screen, screen.rows[row], wrap::sar(l.x, 16), wrap::sar(r.x, 16), l.u, l.v, r.u, r.v,
                     l.s, r.s, t.tex);
    };
    for (const int32_t upper_end = std::min(t.middle, stop); y < upper_end; ++y) {
        draw_row(y);
        step(long_edge, t.ac);
        step(short_edge, t.ab);
    }
    for (; y < stop; ++y) {
        draw_row(y);
        step(long_edge, t.ac);
        step(short_edge, t.bc);
    }
}

template <typename D>
void fill_triangle(vga& screen, vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2) {
    if (screen.buffer == nullptr) return;  // not open: nowhere to draw
    set_up_triangle t;
    if (!set_up<D>(screen, records, tex, s0, s1, s2, t)) return;
    draw_rows<D>(screen, t, t.top, t.bottom);
    screen.status_ = 1;
}

// Steps are added before each pixel, so pixel xl already shows one step past the left end;
// the shade step divides by n + 1 so that the shade reaches sr at pixel xr.
template <typename D>
void fill_span(vga& screen, int32_t row, int32_t xl, int32_t xr, int32_t ul, int32_t vl, int32_t ur,
               int32_t vr, int32_t sl, int32_t sr, const texture* tex) {
    const clip_rect c = screen.clip();
    if (xl >= c.x1 || xr <= c.x0 || xl >= xr) return;
    const int32_t n = wrap::sub(xr, xl);
    const int32_t du = D::div(wrap::sub(ur, ul), n);
    const int32_t dv = D::div(wrap::sub(vr, vl), n);
    const int32_t ds = D::div(wrap::sub(sr, sl), wrap::add(n, 1));
    int32_t u = ul, v = vl, s = sl;
    if (xl < c.x0) {
        const int32_t skipped = wrap::sub(c.x0, xl);
        u = wrap::add(u, wrap::mul(du, skipped));
        v = wrap::add(v, wrap::mul(dv, skipped));
        s = wrap::add(s, wrap::mul(ds, skipped));
        xl = c.x0;
    }
    if (xr > c.x1) xr = c.x1;

    // Here x0 <= xl and xr <= x1: only columns of the clip rectangle are written.
    uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v), ss = static_cast<uint32_t>(s);
    const uint32_t udu = static_cast<uint32_t>(du), udv = static_cast<uint32_t>(dv),
                   uds = static_cast<uint32_t>(ds);
    const uint8_t* texels = tex->texels;
    const uint32_t* shades = tex->shade;
    uint32_t* p = screen.buffer + row + xl;
    uint32_t* const end = screen.buffer + row + xr;
    for (; p <= end; ++p) {
        uu += udu;
        vv += udv;
        ss += uds;
        const uint32_t texel = texels[((vv >> 8) & 0xFF00u) | ((uu >> 16) & 0xFFu)];
        *p = shades[((ss >> 8) & 0xFF00u) | texel];
    }
}

}  // namespace

void vga::triangle(vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2) {
    if (!batching_ || buffer == nullptr) {
        fill_triangle<reciprocal_division>(*this, records, tex, s0, s1, s2);
        return;
    }
    batch_->passed.push_back({records, tex, {s0, s1, s2}});
}

void vga::begin_batch() {
    if (batch_ == nullptr) batch_ = std::make_unique<triangle_batch>();
    batching_ = true;
}

void vga::end_batch() {
    batching_ = false;
    if (batch_ == nullptr || batch_->passed.empty()) return;
    triangle_batch& b = *batch_;
    const auto count = static_cast<int32_t>(b.passed.size());
    b.triangles.resize(b.passed.size());

    // Every triangle set up on its own (each from its own records), a run of them per
    // part; each part lists, band by band, the triangles of its run that reach into the
    // band, in order. Rows lie within 0..max_y_ (the clip rectangle is cut to the frame).
    const int32_t parts = std::min<int32_t>(triangle_batch::most_parts, (count + 15) / 16);
    const int32_t run = (count + parts - 1) / parts;
    workers::for_each_part(parts, [&](int32_t part) {
        triangle_batch::part_lists& lists = b.parts[part];
        lists.drawn = false;
        const int32_t end = std::min(count, (part + 1) * run);
        for (int32_t i = part * run; i < end; ++i) {
            passed_triangle& p = b.passed[static_cast<size_t>(i)];
            set_up_triangle& t = b.triangles[static_cast<size_t>(i)];
            if (!set_up<reciprocal_division>(*this, p.records, p.tex, p.shade[0], p.shade[1], p.shade[2], t))
                continue;
            lists.drawn = true;
            if (t.top >= t.bottom) continue;
            for (int32_t band = t.top / batch_band_rows; band <= (t.bottom - 1) / batch_band_rows; ++band)
                lists.bands[band].push_back(static_cast<uint32_t>(i));
        }
    });

    // Each band's triangles: the parts' lists one after the other, which is passing order.
    workers::for_each_part(batch_bands, [&](int32_t band) {
        const int32_t from = band * batch_band_rows;
        for (int32_t part = 0; part < parts; ++part) {
            std::vector<uint32_t>& list = b.parts[part].bands[band];
            for (const uint32_t i : list)
                draw_rows<reciprocal_division>(*this, b.triangles[i], from, from + batch_band_rows);
            list.clear();
        }
    });
    for (int32_t part = 0; part < parts; ++part)
        if (b.parts[part].drawn) status_ = 1;
    b.passed.clear();
}

void vga::span(int32_t row, int32_t xl, int32_t xr, int32_t ul, int32_t vl, int32_t ur, int32_t vr,
               int32_t sl, int32_t sr, const texture* tex) {
    fill_span<reciprocal_division>(*this, row, xl, xr, ul, vl, ur, vr, sl, sr, tex);
}

void vga::triangle_plain(vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2) {
    fill_triangle<plain_division>(*this, records, tex, s0, s1, s2);
}
