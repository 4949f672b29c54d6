// Canvas, distance shapes, palettes and the nearest-colour reduction of a canvas.
#include "paint.h"

#include <algorithm>

namespace mk {

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
rgb mix(rgb a, rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

rgb scale(rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }

canvas::canvas(int w, int h, rgb fill) : width(w), height(h), px(static_cast<size_t>(w) * h, fill) {}

double circle(double x, double y, double cx, double cy, double r) {
    return std::hypot(x - cx, y - cy) - r;
}

double segment(double x, double y, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0.0;
    // Clamping the projection makes points beyond an end measure to that end; a zero-length
    // segment keeps t = 0 and measures to a.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

double polygon(double x, double y, const std::vector<point>& p) {
    double d = 1e30;
    bool inside = false;
    // j trails i and starts at the last vertex, so the closing edge is included. With no points
    // the loop never runs and the result is 1e30, far outside.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        d = std::min(d, segment(x, y, p[j].x, p[j].y, p[i].x, p[i].y));
        // The strict comparison on both ends counts a vertex lying exactly at y consistently for
        // its two edges, and skips horizontal edges, so the division below never sees a zero
        // height.
        if ((p[i].y > y) != (p[j].y > y) &&
            x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            inside = !inside;
    }
    return inside ? -d : d;
}

std::vector<point> star(double cx, double cy, double r_out, double r_in, int points, double turn) {
    std::vector<point> p;
    for (int i = 0; i < 2 * points; ++i) {
        double a = turn + M_PI * i / points;
        double r = (i % 2 == 0) ? r_out : r_in;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

double wrap_delta(double a, double b, double period) {
    double d = std::fmod(a - b, period);
    // fmod leaves d strictly between -period and period, so one correction is enough: a = 250, b =
    // 10, period 256 gives 240, then -16.
    if (d > period / 2) d -= period;
    if (d < -period / 2) d += period;
    return d;
}

static uint8_t channel(double v) {
    // Clamping comes before the narrowing cast, which would otherwise wrap 256 to 0.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

void palette::ramp(rgb from, rgb to, int steps) {
    for (int i = 0; i < steps && used < 256; ++i) {
        // Dividing by steps - 1 lands the last entry on `to`: black to white in 3 steps gives 0,
        // 128, 255. A single step takes `from` and avoids 0 / 0.
        rgb c = mix(from, to, steps > 1 ? static_cast<double>(i) / (steps - 1) : 0.0);
        entry[used++] = {channel(c.r), channel(c.g), channel(c.b)};
    }
}

void palette::fill_rest(rgb c) {
    while (used < 256) entry[used++] = {channel(c.r), channel(c.g), channel(c.b)};
}

image8 reduce(const canvas& c, const palette& pal) {
    image8 out;
    out.width = c.width;
    out.height = c.height;
    out.pal = pal;
    out.index.resize(c.px.size());
    for (size_t i = 0; i < c.px.size(); ++i) {
        int r = channel(c.px[i].r), g = channel(c.px[i].g), b = channel(c.px[i].b);
        // The starting distance exceeds the largest possible one, 3 * 255 * 255 = 195075, so any
        // used entry beats it; an empty palette yields index 0.
        int best = 0, best_d = 1 << 30;
        for (int k = 0; k < pal.used; ++k) {
            int dr = pal.entry[k][0] - r, dg = pal.entry[k][1] - g, db = pal.entry[k][2] - b;
            int d = dr * dr + dg * dg + db * db;
            if (d < best_d) best_d = d, best = k;
        }
        out.index[i] = static_cast<uint8_t>(best);
    }
    return out;
}

std::vector<uint8_t> grey_bytes(const canvas& c) {
    std::vector<uint8_t> out(c.px.size());
    for (size_t i = 0; i < c.px.size(); ++i)
        out[i] = channel((c.px[i].r + c.px[i].g + c.px[i].b) / 3.0);
    return out;
}

std::string palette_text(const palette& pal) {
    std::string s = "JASC-PAL\n0100\n256\n";
    for (const auto& e : pal.entry)
        s += std::to_string(e[0]) + " " + std::to_string(e[1]) + " " + std::to_string(e[2]) + "\n";
    return s;
}

}  // namespace mk
