// The show's five objects, written as ".s3d" files.
//
// Sizes: the camera has a focal length of 510 pixels and draws into rows 40..159, so an
// object of world radius R at distance D spans about R * 510 / (D - R) pixels either side
// of the centre row. Objects turn about every axis, so their whole bounding radius has to
// fit: the first object (scale 4.0, D = 5000) gets 145 file units (580 world units); the
// hammer and sickle (scale 1.0, D = 7000) about 720; the bottle (scale 0.6) 1200 (720 world
// units); the greetings (scale 3.0) 320 (960 world units: the text block is much wider than tall,
// so it leaves the band only when turned on end).
//
// Texture: the loader lays the texture along (1, -1, 1): u = (x + y) T, v = (y + z) T. Each
// part fits its rows into its band of the texture (texture_bands.h) with its own txt_scale
// and cam offset, so that the head of the hammer is steel and its handle wood, and so on.
#include <cmath>
#include <initializer_list>

#include "data.h"
#include "mesh.h"
#include "strokes.h"

namespace mk {

namespace {

// Maps the local frame (x along `along`, y, z) of a lathe about y onto a segment.
mesh place_along(mesh m, vec3 from, vec3 to) {
    vec3 d = unit(to - from);
    vec3 helper = std::fabs(d.z) < 0.9 ? vec3{0, 0, 1} : vec3{1, 0, 0};
    vec3 e1 = unit(cross(d, helper));
    vec3 e3 = cross(e1, d);
    for (vec3& p : m.v) p = from + e1 * p.x + d * p.y + e3 * p.z;
    m.make_outward();
    return m;
}

// A part's band and the largest scale its texture may take there.
struct fitting {
    band rows;
    double max_scale = 4.0;
};

// The parts scaled together to `radius`, then the texture of part i fitted to bands[i].
std::vector<part> fitted(std::vector<part> parts, double radius, std::initializer_list<fitting> bands) {
    fit_radius(parts, radius);
    size_t i = 0;
    for (const fitting& f : bands) fit_band(parts[i++], f.rows, f.max_scale);
    return parts;
}

// ---- The first object: a perch (ahven), nose towards +x, back towards -y. ----

double fish_height(double t) { return 9 + 47 * std::pow(std::sin(M_PI * std::pow(t, 0.8)), 0.8); }
double fish_width(double t) { return 0.46 * fish_height(t) + 1; }
double fish_x(double t) { return 100 - 185 * t; }
double fish_t(double x) { return (100 - x) / 185; }

std::vector<part> perch() {
    std::vector<part> parts;

    part body{"body", {}, 65536, {}};
    const int rings = 14, around = 14;
    std::vector<std::vector<vec3>> ring_points;
    for (int k = 0; k < rings; ++k) {
        double t = 0.02 + 0.98 * k / (rings - 1);
        double h = fish_height(t), w = fish_width(t), x = fish_x(t);
        std::vector<vec3> ring;
        for (int j = 0; j < around; ++j) {
            double a = 2 * M_PI * j / around;
            ring.push_back({x, -h * std::cos(a), w * std::sin(a)});
        }
        ring_points.push_back(ring);
    }
    body.m = loft(ring_points, {fish_x(0) + 4, 2, 0}, {fish_x(1) - 3, 0, 0});
    parts.push_back(body);

    // Fins: each a strip between its root line on the body and its outer edge.
    auto fin = [&](const char* name, std::vector<vec3> root, std::vector<vec3> edge, vec3 front) {
        part p{name, two_sided_strip(root, edge, front), 65536, {}};
        parts.push_back(p);
    };
    {
        std::vector<vec3> root, edge;
        const int n = 9;
        for (int i = 0; i < n; ++i) {
            double x = 48 - 92.0 * i / (n - 1), t = fish_t(x);
            root.push_back({x, -fish_height(t) + 3, 0});
            double spine = (i % 2 == 0) ? 30 : 21;
            edge.push_back({x - 6, -fish_height(t) - spine * (1 - 0.35 * i / n), 0});
        }
        fin("dorsal fin", root, edge, {0, 0, 1});
    }
    {
        std::vector<vec3> root, edge;
        const int n = 5;
        for (int i = 0; i < n; ++i) {
            double x = -30 - 32.0 * i / (n - 1), t = fish_t(x);
            root.push_back({x, fish_height(t) - 3, 0});
            edge.push_back({x - 10, fish_height(t) + 20 - 6.0 * i / n, 0});
        }
        fin("anal fin", root, edge, {0, 0, 1});
    }
    {
        std::vector<vec3> root, edge;
        const double ys[] = {-12, -6, 0, 6, 12};
        const double ex[] = {-137, -124, -118, -124, -137};
        const double ey[] = {-50, -24, 0, 24, 50};
        for (int i = 0; i < 5; ++i) {
            root.push_back({fish_x(1) + 4, ys[i], 0});
            edge.push_back({ex[i], ey[i], 0});
        }
        fin("tail fin", root, edge, {0, 0, 1});
    }
    for (int side = -1; side <= 1; side += 2) {
        std::vector<vec3> root, edge;
        for (int i = 0; i < 4; ++i) {
            double x = 56 - 3.0 * i, t = fish_t(x);
            double y = 8 + 6.0 * i;
            double w = fish_width(t) * std::sqrt(std::max(0.0, 1 - std::pow(y / fish_height(t), 2)));
            root.push_back({x, y, side * (w - 1)});
            edge.push_back({x - 30 + 2.0 * i, y + 10 + 3.0 * i, side * (w + 12)});
        }
        fin(side < 0 ? "left pectoral fin" : "right pectoral fin", root, edge, {0, 0, double(side)});
    }
    // Eyes: discs just outside the body's surface, facing out.
    const double eye_x = 78, eye_y = -12;
    for (int side = -1; side <= 1; side += 2) {
        double t = fish_t(eye_x);
        double w = fish_width(t) * std::sqrt(1 - std::pow(eye_y / fish_height(t), 2));
        vec3 c{eye_x, eye_y, side * (w + 1.5)};
        part p{side < 0 ? "left eye" : "right eye", {}, 65536, {}};
        int centre = p.m.add(c);
        const int n = 8;
        std::vector<int> rim;
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * i / n;
            rim.push_back(p.m.add({c.x + fish_eye_radius * std::cos(a), c.y + fish_eye_radius * std::sin(a),
                                   c.z - side * 1.5}));
        }
        for (int i = 0; i < n; ++i) p.m.tri_facing(centre, rim[i], rim[(i + 1) % n], {0, 0, double(side)});
        parts.push_back(p);
    }

    fit_radius(parts, 145);
    for (auto& p : parts) {
        if (p.name == "body") fit_band(p, fish_body, 1.3);
        else if (p.name.find("eye") != std::string::npos) pin_texel(p, p.m.v[0], fish_eye_u, fish_eye_v);
        else fit_band(p, fish_fin, 1.3);
    }
    return parts;
}

// ---- The hammer: handle along y, head across x at the top (-y). ----

std::vector<vec3> octagon(double x, double cy, double hy, double hz, double chamfer) {
    return {{x, cy - hy, -hz + chamfer}, {x, cy - hy, hz - chamfer}, {x, cy - hy + chamfer, hz},
            {x, cy + hy - chamfer, hz},  {x, cy + hy, hz - chamfer}, {x, cy + hy, -hz + chamfer},
            {x, cy + hy - chamfer, -hz}, {x, cy - hy + chamfer, -hz}};
}

std::vector<part> hammer() {
    part head{"head", {}, 65536, {}};
    const double cy = -430, hy = 115, hz = 105, ch = 28;
    // The head swells a little towards its middle; sections every 100 units or so.
    std::vector<std::vector<vec3>> sections = {octagon(-345, cy, hy - 16, hz - 16, ch)};
    for (int i = 0; i <= 6; ++i) {
        double x = -320 + 640.0 * i / 6, swell = 8 * std::cos(x / 320 * M_PI / 2);
        sections.push_back(octagon(x, cy, hy + swell, hz + swell, ch));
    }
    sections.push_back(octagon(345, cy, hy - 16, hz - 16, ch));
    head.m = prism(sections);
    std::vector<std::array<double, 2>> grip = {{0, -330}, {55, -330}};
    for (int i = 1; i <= 8; ++i) grip.push_back({55 + 7.0 * i / 8, -330 + 850.0 * i / 8});
    grip.insert(grip.end(), {{58, 570}, {40, 592}, {0, 598}});
    part handle{"handle", lathe(grip, 12), 65536, {}};
    return fitted({head, handle}, 725, {{hammer_head}, {hammer_handle}});
}

// ---- The sickle: a crescent blade in the x-y plane with a wedge section, and a handle. ----

std::vector<part> sickle() {
    part blade{"blade", {}, 65536, {}};
    const double r_out = 430, t_half = 16;
    const double a0 = 125 * M_PI / 180, a1 = 372 * M_PI / 180;
    const int steps = 30;
    std::vector<vec3> top, bottom, edge;
    for (int i = 0; i <= steps; ++i) {
        double f = static_cast<double>(i) / steps;
        double a = a0 + (a1 - a0) * f;
        double w = 125 * std::pow(1 - f, 0.7);
        double r = r_out - 40 * f * f;  // the tip curls inward
        vec3 dir{std::cos(a), std::sin(a), 0};
        double th = t_half * std::pow(1 - f, 0.5);
        top.push_back(dir * r + vec3{0, 0, th});
        bottom.push_back(dir * r + vec3{0, 0, -th});
        edge.push_back(dir * (r - w));
    }
    mesh& m = blade.m;
    auto strip = [&](const std::vector<vec3>& p, const std::vector<vec3>& q, auto out_of) {
        std::vector<int> ip, iq;
        for (vec3 v : p) ip.push_back(m.add(v));
        for (vec3 v : q) iq.push_back(m.add(v));
        for (int i = 0; i < steps; ++i) {
            vec3 mid = (p[i] + q[i + 1]) * 0.5;
            if (norm(p[i + 1] - q[i + 1]) > 0.5) m.tri_facing(ip[i], ip[i + 1], iq[i + 1], out_of(mid));
            m.tri_facing(ip[i], iq[i + 1], iq[i], out_of(mid));
        }
    };
    strip(top, edge, [](vec3) { return vec3{0, 0, 1}; });
    strip(bottom, edge, [](vec3) { return vec3{0, 0, -1}; });
    strip(top, bottom, [](vec3 p) { return vec3{p.x, p.y, 0}; });
    {
        int a = m.add(top[0]), b = m.add(bottom[0]), c = m.add(edge[0]);
        m.tri_facing(a, b, c, vec3{std::sin(a0), -std::cos(a0), 0});
    }
    vec3 base = vec3{std::cos(a0), std::sin(a0), 0} * (r_out - 62);
    vec3 down = unit(vec3{-0.3, 1, 0});
    part handle{"handle",
                place_along(lathe({{0, -40}, {30, -40}, {36, 120}, {40, 300}, {34, 330}, {0, 336}}, 8),
                            base, base + down),
                65536, {}};
    return fitted({blade, handle}, 715, {{sickle_blade}, {sickle_handle}});
}

// ---- The bottle: glass, a label ring standing just proud of it, a crown cap. ----

std::vector<part> bottle() {
    part glass{"glass",
               lathe({{0, -1040}, {118, -1040}, {128, -1020}, {128, -985}, {110, -962}, {110, -700},
                      {140, -560}, {250, -380}, {350, -180}, {380, -20}, {380, 400}, {380, 1080},
                      {360, 1130}, {300, 1150}, {0, 1150}},
                     16),
               65536, {}};
    part label{"label", lathe({{0, 150}, {388, 150}, {388, 425}, {388, 700}, {0, 700}}, 16), 65536, {}};
    part cap{"cap", lathe({{0, -1128}, {128, -1128}, {140, -1114}, {142, -1030}, {136, -1018}, {0, -1018}}, 12),
             65536, {}};
    return fitted({glass, label, cap}, 1200, {{bottle_glass}, {bottle_label, 0.25}, {bottle_cap}});
}

// ---- Greetings: three invented names in stroke letters, each stroke a bar. ----

std::vector<part> greetings() {
    // Strokes stay at least three pixels thick on the screen: the rasteriser leaves out the
    // bottom row of every triangle, which would eat thinner bars.
    const char* names[3] = {"ONKIMATO", "HAUKIHAI", "KUHAPOJAT"};
    const double pitch = 11.5, line = 18, pen = 1.5, depth = 2.0;  // in letter units
    std::vector<part> parts;
    for (int i = 0; i < 3; ++i) {
        part p{std::string("line ") + names[i], {}, 65536, {}};
        std::string s = names[i];
        double width = pitch * (static_cast<double>(s.size()) - 1) + 8;
        double y0 = (i - 1.5) * line + 3;
        for (size_t k = 0; k < s.size(); ++k) {
            double x0 = -width / 2 + pitch * static_cast<double>(k);
            for (const polyline& pl : strokes_of(s[k])) {
                // Coarser arcs for the solid letters: every other point of a gentle bend
                // is left out; ends and corners are kept.
                std::vector<point> pts;
                for (size_t j = 0; j < pl.size(); ++j) {
                    bool corner = true;
                    if (j > 0 && j + 1 < pl.size()) {
                        double a1 = std::atan2(pl[j].y - pl[j - 1].y, pl[j].x - pl[j - 1].x);
                        double a2 = std::atan2(pl[j + 1].y - pl[j].y, pl[j + 1].x - pl[j].x);
                        corner = std::fabs(std::remainder(a2 - a1, 2 * M_PI)) > 0.5;
                    }
                    if (corner || j % 2 == 0 || j + 1 == pl.size()) pts.push_back(pl[j]);
                }
                for (size_t j = 0; j + 1 < pts.size(); ++j) {
                    vec3 a{x0 + pts[j].x, y0 + pts[j].y, 0}, b{x0 + pts[j + 1].x, y0 + pts[j + 1].y, 0};
                    vec3 d = b - a;
                    double len = norm(d);
                    if (len < 1e-6) continue;
                    vec3 e = d * (1.0 / len);
                    vec3 n{-e.y, e.x, 0};
                    p.m.append(box((a + b) * 0.5, e * (len / 2 + pen * 0.7), n * pen, {0, 0, depth}));
                }
            }
        }
        parts.push_back(p);
    }
    fit_radius(parts, 320);
    for (int i = 0; i < 3; ++i) fit_band(parts[i], greets_line(i));
    return parts;
}

}  // namespace

std::vector<data_file> make_objects() {
    auto file = [](const char* name, const char* title, const std::vector<part>& parts) {
        std::string text = s3d_text(title, parts);
        return data_file{name, std::vector<uint8_t>(text.begin(), text.end())};
    };
    return {file("object.s3d", "perch, read at scale 4.0", perch()),
            file("vasara.s3d", "hammer, read at scale 1.0", hammer()),
            file("sirppi.s3d", "sickle, read at scale 1.0", sickle()),
            file("bottle.s3d", "bottle, read at scale 0.6", bottle()),
            file("greets.s3d", "greetings, read at scale 3.0", greetings())};
}

}  // namespace mk
