// The show's pictures: the grey logo, the two zoom pictures and the five object textures.
//
// Zoom pictures are 128 x 128 quarters: the loader mirrors a quarter into a seamless
// 256 x 256 tile with rows and columns exchanged, so a quarter is designed as the tile's
// top-left corner (column x, row y) and stored with file byte x * 128 + y. Its shapes are
// centred on the mirror lines (x or y = 0 or 128) so that the mirrored copies join whole.
//
// Textures are 256 x 256 and repeat every 256 texels. Each is split into bands of rows,
// one band per part of its object: the objects fit every part's texture coordinates into
// its band (objects.cpp), so the two files agree on these row ranges.
#include <algorithm>
#include <cmath>

#include "data.h"
#include "strokes.h"
#include "texture_bands.h"

namespace mk {

namespace {

constexpr rgb black{0, 0, 0};
constexpr rgb white{255, 255, 255};

// Palette of ramps: black to each key colour, each key colour to white, and between
// neighbouring key colours; the rest of the 256 entries repeat black.
palette ramps(const std::vector<rgb>& keys) {
    palette p;
    int n = static_cast<int>(keys.size());
    int per = 255 / (3 * n);
    p.ramp(black, black, 1);
    for (int i = 0; i < n; ++i) {
        p.ramp(black, keys[i], per);
        p.ramp(keys[i], white, per);
        p.ramp(keys[i], keys[(i + 1) % n], per);
    }
    p.fill_rest(black);
    return p;
}

// Text drawn with the stroke letters, centred on cx, top row at y0.
void text(canvas& c, const std::string& s, double cx, double y0, double sx, double sy,
          double pitch, double pen, rgb colour) {
    double total = pitch * (static_cast<double>(s.size()) - 1) + 8 * sx;
    double x0 = cx - total / 2;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto& st = strokes_of(s[i]);
        if (st.empty()) continue;
        double lx = x0 + pitch * static_cast<double>(i);
        c.shape([&](double x, double y) { return stroke_distance(st, x, y, lx, y0, sx, sy) - pen; },
                colour);
    }
}

// A fish seen from the side, nose towards +x (mirrored when dir < 0).
double fish_shape(double x, double y, double cx, double cy, double len, double dir, double turn) {
    double dx = x - cx, dy = y - cy;
    double ca = std::cos(turn), sa = std::sin(turn);
    double lx = (dx * ca + dy * sa) * dir, ly = -dx * sa + dy * ca;
    double body = (std::hypot(lx / (len * 0.5), ly / (len * 0.22)) - 1.0) * len * 0.22;
    std::vector<point> tail = {{-len * 0.42, 0}, {-len * 0.72, -len * 0.22}, {-len * 0.64, 0},
                               {-len * 0.72, len * 0.22}};
    double t = polygon(lx, ly, tail);
    double eye = -(std::hypot(lx - len * 0.28, ly + len * 0.04) - len * 0.045);
    return std::max(std::min(body, t), eye);
}

// qrv1: the title over a porthole ring, fish either side, waves and "vappu" below.
picture logo() {
    canvas c(320, 200, black);
    // Frame.
    c.shape([](double x, double y) {
        double d = std::max(std::fabs(x - 160) - 154, std::fabs(y - 100) - 95);
        return std::fabs(d) - 1.2;
    }, rgb{150, 150, 150});
    // Title with a dark rim so that it stands off the picture it is mixed with.
    text(c, "KUVAKALASTAMO", 160, 9, 1.95, 2.45, 23.0, 4.6, rgb{70, 70, 70});
    text(c, "KUVAKALASTAMO", 160, 9, 1.95, 2.45, 23.0, 2.5, white);
    // Porthole around the turning object.
    c.shape([](double x, double y) { return std::fabs(circle(x, y, 160, 100, 56)) - 3.0; },
            rgb{200, 200, 200});
    c.shape([](double x, double y) { return std::fabs(circle(x, y, 160, 100, 62)) - 1.0; },
            rgb{120, 120, 120});
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        double bx = 160 + 59 * std::cos(a), by = 100 + 59 * std::sin(a);
        c.shape([=](double x, double y) { return circle(x, y, bx, by, 2.2); }, white);
    }
    // Two fish swimming towards the porthole.
    c.shape([](double x, double y) { return fish_shape(x, y, 55, 102, 62, 1, -0.15); },
            rgb{210, 210, 210});
    c.shape([](double x, double y) { return fish_shape(x, y, 265, 102, 62, -1, 0.15); },
            rgb{210, 210, 210});
    // Waves and the date word.
    for (int k = 0; k < 2; ++k)
        c.shape([k](double x, double y) {
            double w = 172 + 8 * k + 3.0 * std::sin(x / 9.0 + k * 1.7);
            return std::fabs(y - w) - (k == 0 ? 1.6 : 1.0);
        }, rgb{k == 0 ? 170.0 : 110.0, k == 0 ? 170.0 : 110.0, k == 0 ? 170.0 : 110.0});
    c.shape([](double x, double y) { return std::max(std::fabs(x - 160) - 34, std::fabs(y - 176) - 9); },
            black);
    text(c, "VAPPU", 160, 168.5, 0.9, 1.15, 12.0, 1.3, white);

    picture p;
    p.name = "qrv1";
    p.grey = true;
    p.image.width = 320;
    p.image.height = 200;
    p.image.index = grey_bytes(c);
    for (int i = 0; i < 256; ++i) {
        uint8_t g = static_cast<uint8_t>(i);
        p.image.pal.entry[i] = {g, g, g};
    }
    p.image.pal.used = 256;
    return p;
}

// Stores a quarter canvas (column x, row y) in the loader's transposed byte order.
picture zoom_quarter(const std::string& name, const canvas& c, const palette& pal) {
    image8 img = reduce(c, pal);
    picture p;
    p.name = name;
    p.image = img;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) p.image.index[x * 128 + y] = img.index[y * 128 + x];
    return p;
}

// suumi1: a red sunburst with gold eight-pointed stars, under the hammer and sickle.
picture zoom_stars() {
    const rgb red{205, 20, 25}, dark{110, 0, 12}, gold{255, 205, 20}, orange{240, 120, 10};
    canvas c(128, 128, red);
    c.fill([&](double x, double y) {
        double a = std::atan2(y - 128, x - 128);
        int ray = static_cast<int>(std::floor(a / (M_PI / 12) + 100));
        double r = std::hypot(x - 128, y - 128);
        rgb base = (ray % 2) ? red : dark;
        return mix(base, dark, std::clamp((r - 60) / 120, 0.0, 0.6));
    });
    auto big_star = [&](double cx, double cy, double ro, double ri, double ring) {
        if (ring > 0) {
            c.shape([=](double x, double y) { return std::fabs(circle(x, y, cx, cy, ring)) - 3.5; }, gold);
            c.shape([=](double x, double y) { return std::fabs(circle(x, y, cx, cy, ring)) - 1.0; }, orange);
        }
        auto pts = star(cx, cy, ro, ri, 8, -M_PI / 2);
        c.shape([=](double x, double y) { return polygon(x, y, pts) - 2.5; }, dark);
        c.shape([=](double x, double y) { return polygon(x, y, pts); }, gold);
        auto inner = star(cx, cy, ro * 0.55, ri * 0.55, 8, -M_PI / 2);
        c.shape([=](double x, double y) { return polygon(x, y, inner); }, orange);
    };
    big_star(128, 128, 54, 24, 72);
    big_star(0, 0, 34, 15, 0);
    big_star(128, 0, 20, 9, 0);
    big_star(0, 128, 20, 9, 0);
    // Small dots on the diagonal between the stars.
    for (double t : {0.33, 0.62})
        c.shape([=](double x, double y) { return circle(x, y, 128 * t, 128 * t, 4); }, gold);
    return zoom_quarter("suumi1", c, ramps({red, dark, gold, orange}));
}

// suumi2: dark water with ripples, bubbles and a school of fish; kept dark so that the
// coloured lights added over it show.
picture zoom_water() {
    const rgb deep{6, 14, 44}, ripple{22, 48, 110}, teal{0, 120, 120}, amber{170, 90, 20},
        foam{90, 150, 200};
    canvas c(128, 128, deep);
    c.fill([&](double x, double y) {
        double r = std::hypot(x - 128, y - 128);
        double w = 0.5 + 0.5 * std::cos(r / 7.0);
        return mix(deep, ripple, std::pow(w, 6.0) * 0.8);
    });
    struct fish_at { double x, y, len, turn; rgb colour; };
    const fish_at school[] = {
        {62, 34, 46, 0.5, teal}, {30, 78, 40, 1.2, amber}, {84, 86, 38, -0.6, teal},
        {100, 40, 30, 2.6, amber},
    };
    for (const auto& f : school) {
        c.shape([&](double x, double y) { return fish_shape(x, y, f.x, f.y, f.len, 1, f.turn) - 1.5; }, deep);
        c.shape([&](double x, double y) { return fish_shape(x, y, f.x, f.y, f.len, 1, f.turn); }, f.colour);
    }
    const double bubbles[][3] = {{14, 20, 5}, {20, 8, 3}, {110, 110, 7}, {118, 94, 4},
                                 {48, 116, 4}, {8, 48, 3}};
    for (const auto& b : bubbles)
        c.shape([&](double x, double y) { return std::fabs(circle(x, y, b[0], b[1], b[2])) - 0.9; }, foam);
    return zoom_quarter("suumi2", c, ramps({deep, ripple, teal, amber, foam}));
}

picture texture_of(const std::string& name, const canvas& c, const palette& pal) {
    picture p;
    p.name = name;
    p.image = reduce(c, pal);
    return p;
}

// Rows of a band, with the row wrapped to the band's centre when the band wraps.
bool in_band(double v, band b) { return v >= b.v0 && v < b.v1; }

// "texture": a perch. Body band (wrapping through row 0): dark back to pale belly with
// dark bars and scales; fin band: orange with rays; eye band: the eye. The body's texture
// runs along x - z of the object (u - v), so the pattern is drawn in (u - v, v).
picture texture_fish() {
    const rgb back{40, 70, 20}, side{175, 180, 40}, belly{240, 230, 175}, bar{25, 45, 10},
        fin{235, 95, 20}, ray{120, 25, 10}, eye_ring{250, 200, 40};
    canvas c(256, 256, black);
    c.fill([&](double u, double v) {
        if (in_band(v, fish_fin)) {
            double k = 0.5 + 0.5 * std::cos(u * 2 * M_PI / 8.0);
            return mix(fin, ray, std::pow(k, 4.0));
        }
        if (in_band(v, fish_eye)) return rgb{70, 55, 15};
        double vb = v >= 128 ? v - 256 : v;  // -96 (back) .. 96 (belly)
        double X = u - v;
        double t = (vb + 96) / 192;
        rgb base = t < 0.5 ? mix(back, side, t * 2) : mix(side, belly, (t - 0.5) * 2);
        double bar_d = std::fabs(wrap_delta(X, 32, 64));
        double bar_w = 9.0 * std::clamp((40 - vb) / 60, 0.0, 1.0);
        if (bar_d < bar_w) base = mix(base, bar, std::clamp(bar_w - bar_d, 0.0, 1.0) * 0.85);
        // Scales: arcs on a staggered 12 x 10 lattice.
        double row = std::floor(vb / 10.0);
        double off = (static_cast<int>(row) & 1) ? 6.0 : 0.0;
        double sxp = wrap_delta(X + off, 0, 12), syp = vb - (row * 10 + 5);
        double rim = std::fabs(std::hypot(sxp, syp + 4) - 7.0);
        if (rim < 1.0 && syp + 4 > 0) base = scale(base, 0.62 + 0.38 * rim);
        return base;
    });
    // The eye, round in (u - v, v).
    double ex = fish_eye_u - fish_eye_v, ey = fish_eye_v;
    auto eye_d = [=](double u, double v, double r) {
        return std::hypot(wrap_delta(u - v, ex, 256), v - ey) - r;
    };
    c.shape([=](double u, double v) { return eye_d(u, v, fish_eye_radius); }, eye_ring);
    c.shape([=](double u, double v) { return eye_d(u, v, fish_eye_radius * 0.55); }, black);
    c.shape([=](double u, double v) { return std::hypot(wrap_delta(u - v, ex - 2.5, 256), v - ey + 2.5) - 1.6; }, white);
    return texture_of("texture", c, ramps({back, side, belly, fin, ray, eye_ring}));
}

// Wood grain running along (1, 1) of the texture: the direction of a handle that lies
// along y in the object.
rgb wood(double u, double v) {
    const rgb light{170, 95, 35}, dark{90, 40, 12};
    double g = u - v + 3.0 * std::sin((u + v) * 2 * M_PI / 128.0) + 1.5 * std::sin((u + v) * 2 * M_PI / 32.0);
    double k = 0.5 + 0.5 * std::cos(g * 2 * M_PI / 8.0);
    return mix(light, dark, std::pow(k, 3.0));
}

// Brushed steel: bands of slightly different brightness along u, a bright streak.
rgb steel(double u, double v, rgb base) {
    double k = 0.85 + 0.1 * std::sin(v * 2 * M_PI / 16.0) + 0.05 * std::sin(v * 2 * M_PI / 5.0);
    double streak = std::exp(-std::pow(wrap_delta(u + v * 0.5, 100, 256) / 10.0, 2.0));
    return mix(scale(base, k), rgb{245, 245, 255}, streak * 0.7);
}

// "vasara": steel head band, wooden handle band.
picture texture_hammer() {
    const rgb head{115, 120, 140};
    canvas c(256, 256, black);
    c.fill([&](double u, double v) {
        if (in_band(v, hammer_head)) {
            rgb s = steel(u, v, head);
            double edge = std::min(v - hammer_head.v0, hammer_head.v1 - v);
            if (edge < 6) s = mix(s, rgb{60, 60, 80}, (6 - edge) / 6 * 0.8);
            return s;
        }
        return wood(u, v);
    });
    return texture_of("vasara", c, ramps({head, rgb{60, 60, 80}, rgb{170, 95, 35}, rgb{90, 40, 12}}));
}

// "sirppi": bright steel blade band, red-painted handle band.
picture texture_sickle() {
    const rgb blade{135, 140, 160}, paint{190, 30, 20};
    canvas c(256, 256, black);
    c.fill([&](double u, double v) {
        if (in_band(v, sickle_blade)) return steel(u, v * 1.3, blade);
        rgb w = wood(u, v);
        return mix(w, paint, 0.55);
    });
    return texture_of("sirppi", c, ramps({blade, rgb{60, 60, 80}, paint, rgb{90, 40, 12}}));
}

// "pullo": green glass with highlights, a cream label with red stars, a gold cap. The
// label's stars are upright on the side of the bottle that faces (1, 0, 1).
picture texture_bottle() {
    const rgb glass{20, 95, 40}, shine{150, 230, 150}, cream{240, 225, 175}, red{200, 20, 20},
        gold{225, 180, 40}, ridge{110, 80, 10};
    canvas c(256, 256, black);
    c.fill([&](double u, double v) {
        if (in_band(v, bottle_label)) return cream;
        if (in_band(v, bottle_cap)) {
            double k = 0.5 + 0.5 * std::cos((u - v) * 2 * M_PI / 6.0);
            return mix(gold, ridge, std::pow(k, 3.0));
        }
        double h = std::exp(-std::pow(wrap_delta(u - v, 40, 128) / 6.0, 2.0));
        double h2 = std::exp(-std::pow(wrap_delta(u - v, 70, 128) / 2.5, 2.0));
        return mix(glass, shine, std::max(h * 0.8, h2 * 0.6));
    });
    double vc = (bottle_label.v0 + bottle_label.v1) / 2.0;
    for (int k = 0; k < 4; ++k) {
        double uc = 32 + 64 * k;
        c.shape([=](double u, double v) {
            // Bottle-side coordinates: across = (u - v) / sqrt 2, down = (u + v) / 2.
            double du = wrap_delta(u, uc, 256), dv = v - vc;
            double a = (du - dv) / std::sqrt(2.0), b = (du + dv) / 2.0;
            return polygon(a, b, star(0, 0, 13, 5.5, 5, -M_PI / 2)) * 0.8;
        }, red);
    }
    c.shape([=](double, double v) { return std::fabs(v - bottle_label.v0 - 3) - 1.5; }, red);
    c.shape([=](double, double v) { return std::fabs(v - bottle_label.v1 + 3) - 1.5; }, red);
    return texture_of("pullo", c, ramps({glass, shine, cream, red, gold, ridge}));
}

// "greets": one colour band per line of names, lit from above with a dark foot.
picture texture_greets() {
    const rgb colours[3] = {{250, 210, 20}, {20, 200, 230}, {230, 40, 160}};
    canvas c(256, 256, black);
    c.fill([&](double u, double v) {
        int line = std::clamp(static_cast<int>(v / greets_band_rows), 0, 2);
        double t = (v - line * greets_band_rows) / greets_band_rows;
        rgb base = colours[line];
        if (t < 0.2) base = mix(white, base, t / 0.2);
        if (t > 0.8) base = mix(base, scale(base, 0.35), (t - 0.8) / 0.2);
        double spark = std::exp(-std::pow(wrap_delta(u + v, 0, 64) / 3.0, 2.0));
        return mix(base, white, spark * 0.5);
    });
    return texture_of("greets", c, ramps({colours[0], colours[1], colours[2]}));
}

}  // namespace

std::vector<picture> make_pictures() {
    return {logo(), zoom_stars(), zoom_water(), texture_fish(), texture_hammer(),
            texture_sickle(), texture_bottle(), texture_greets()};
}

}  // namespace mk
