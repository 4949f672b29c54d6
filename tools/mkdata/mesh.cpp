// Mesh building, texture fitting and the ".s3d" writer.
#include "mesh.h"

#include <algorithm>
#include <cstdio>

namespace mk {

// Builds triangle meshes from a few shape recipes, gives parts their texture scale and offset, and
// turns them into text. The builders add faces through the mesh methods, which drop those with a
// repeated corner and settle the winding, per face from a known direction or for a whole closed
// piece from its volume. Sizing comes before texturing: fit_radius changes the vertices that
// fit_band and pin_texel measure, and s3d_text writes what they leave.
void mesh::tri(int a, int b, int c) {
    if (a == b || b == c || a == c) return;
    f.push_back({a, b, c});
}

void mesh::tri_facing(int a, int b, int c, vec3 out) {
    vec3 n = cross(v[b] - v[a], v[c] - v[a]);
    // Exchanging two corners negates the normal; a normal square to `out` keeps the order given.
    if (dot(n, out) < 0) std::swap(b, c);
    tri(a, b, c);
}

void mesh::append(const mesh& m) {
    int base = static_cast<int>(v.size());
    v.insert(v.end(), m.v.begin(), m.v.end());
    for (auto t : m.f) f.push_back({t[0] + base, t[1] + base, t[2] + base});
}

double mesh::signed_volume() const {
    double s = 0;
    // Each term is six times the signed volume of the tetrahedron from the origin to a face. The
    // sum is independent of where the origin lies only if the mesh is closed.
    for (auto t : f) s += dot(v[t[0]], cross(v[t[1]], v[t[2]]));
    return s / 6.0;
}

void mesh::make_outward() {
    if (signed_volume() < 0)
        for (auto& t : f) std::swap(t[1], t[2]);
}

namespace {

// Joins each ring of vertex numbers to the next, two triangles a segment, and turns the
// faces outward.
void stitch_rings(mesh& m, const std::vector<std::vector<int>>& rings) {
    for (size_t k = 0; k + 1 < rings.size(); ++k) {
        const size_t n = rings[k].size();
        for (size_t j = 0; j < n; ++j) {
            const size_t jn = (j + 1) % n;
            // At a pole ring all numbers are equal, so a == b or c == d and tri drops one of the
            // two triangles, leaving a plain fan.
            int a = rings[k][j], b = rings[k][jn], c = rings[k + 1][jn], d = rings[k + 1][j];
            m.tri(a, d, c);
            m.tri(a, c, b);
        }
    }
    // The winding above depends on which way the rings run, so it is settled once for the whole
    // piece.
    m.make_outward();
}

}  // namespace

mesh lathe(const std::vector<std::array<double, 2>>& profile, int segments) {
    mesh m;
    std::vector<std::vector<int>> idx;
    for (auto [r, y] : profile) {
        std::vector<int> ring;
        // Only an exact 0 makes a pole. The profile has to begin and end with one, or the piece
        // stays open and its volume does not tell inside from outside.
        if (r == 0) {
            int pole = m.add({0, y, 0});
            ring.assign(segments, pole);
        } else {
            for (int j = 0; j < segments; ++j) {
                double a = 2 * M_PI * j / segments;
                ring.push_back(m.add({r * std::cos(a), y, r * std::sin(a)}));
            }
        }
        idx.push_back(ring);
    }
    stitch_rings(m, idx);
    return m;
}

mesh loft(const std::vector<std::vector<vec3>>& rings, vec3 first_pole, vec3 last_pole) {
    mesh m;
    size_t n = rings.front().size();
    std::vector<std::vector<int>> idx;
    // The pole's single vertex number is repeated n times so that it can be stitched like any
    // other ring; every ring must have n points.
    idx.push_back(std::vector<int>(n, m.add(first_pole)));
    for (const auto& ring : rings) {
        std::vector<int> r;
        for (vec3 p : ring) r.push_back(m.add(p));
        idx.push_back(r);
    }
    idx.push_back(std::vector<int>(n, m.add(last_pole)));
    stitch_rings(m, idx);
    return m;
}

mesh two_sided_strip(const std::vector<vec3>& inner, const std::vector<vec3>& outer, vec3 front) {
    mesh layer;
    for (vec3 p : inner) layer.add(p);
    for (vec3 p : outer) layer.add(p);
    // Outer point i has vertex number n + i, which is why both lines need the same length.
    int n = static_cast<int>(inner.size());
    for (int i = 0; i + 1 < n; ++i) {
        layer.tri_facing(i, i + 1, n + i + 1, front);
        layer.tri_facing(i, n + i + 1, n + i, front);
    }
    mesh m = layer;
    mesh back = layer;
    for (auto& t : back.f) std::swap(t[1], t[2]);
    m.append(back);
    return m;
}

mesh box(vec3 c, vec3 a1, vec3 a2, vec3 a3) {
    mesh m;
    const vec3 axes[3] = {a1, a2, a3};
    for (int k = 0; k < 3; ++k)
        for (int sgn = -1; sgn <= 1; sgn += 2) {
            // The other two half-axes span the face, and its four corners are added anew for each
            // of the six faces, 24 vertices in all.
            vec3 n = axes[k] * sgn, p = axes[(k + 1) % 3], q = axes[(k + 2) % 3];
            vec3 fc = c + n;
            int i0 = m.add(fc - p - q), i1 = m.add(fc + p - q), i2 = m.add(fc + p + q),
                i3 = m.add(fc - p + q);
            m.tri_facing(i0, i1, i2, n);
            m.tri_facing(i0, i2, i3, n);
        }
    return m;
}

mesh prism(const std::vector<std::vector<vec3>>& sections) {
    mesh m;
    size_t n = sections.front().size();
    vec3 centre;
    size_t count = 0;
    for (const auto& s : sections)
        for (vec3 p : s) centre = centre + p, ++count;
    centre = centre * (1.0 / static_cast<double>(count));
    auto face = [&](const std::vector<vec3>& corners) {
        vec3 fc;
        for (vec3 p : corners) fc = fc + p;
        fc = fc * (1.0 / static_cast<double>(corners.size()));
        std::vector<int> id;
        for (vec3 p : corners) id.push_back(m.add(p));
        // A fan from the first corner, which needs a convex face; the direction from the solid's
        // centre to the face's centre serves as outward.
        for (size_t i = 1; i + 1 < id.size(); ++i) m.tri_facing(id[0], id[i], id[i + 1], fc - centre);
    };
    for (size_t s = 0; s + 1 < sections.size(); ++s)
        for (size_t j = 0; j < n; ++j) {
            size_t jn = (j + 1) % n;
            face({sections[s][j], sections[s][jn], sections[s + 1][jn], sections[s + 1][j]});
        }
    face(sections.front());
    face(sections.back());
    return m;
}

void fit_radius(std::vector<part>& parts, double radius) {
    vec3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (const auto& p : parts)
        for (vec3 q : p.m.v) {
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
    vec3 centre = (lo + hi) * 0.5;
    double far = 0;
    for (const auto& p : parts)
        for (vec3 q : p.m.v) far = std::max(far, norm(q - centre));
    // One factor for all parts keeps them in place relative to each other; at least two distinct
    // points are needed, or `far` is 0.
    double k = radius / far;
    for (auto& p : parts)
        for (vec3& q : p.m.v) q = (q - centre) * k;
}

void fit_band(part& p, band b, double max_scale) {
    double lo = 1e30, hi = -1e30;
    for (vec3 q : p.m.v) {
        // Rounded as s3d_text rounds, so the rows measured are those of the written vertices.
        double v = std::round(q.y) + std::round(q.z);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    double s = std::min(max_scale, (b.v1 - b.v0) / std::max(1.0, hi - lo));
    p.txt_scale = static_cast<int32_t>(std::floor(s * 65536.0));
    // The scale is read back from its 16.16 form so that cam matches what is stored. For rows
    // -20..80 and a band 0..64, s is 0.64, stored as 41943; mid is 30 and target 32, so cam z is
    // 30 - 50 = -20 and the rows become 0..100, or 0..64 in texels.
    s = p.txt_scale / 65536.0;
    double mid = (lo + hi) / 2, target = (b.v0 + b.v1) / 2;
    p.cam = {0, 0, static_cast<int32_t>(std::lround(mid - target / s))};
}

void pin_texel(part& p, vec3 at, double u, double v) {
    // Numbers as read n = position - cam; u = n.x + n.y, v = n.y + n.z with n.y = 0 at `at`.
    p.txt_scale = 65536;
    // With `at` (78, -12, 20) and texel (30, 40), cam is (48, -12, -20) and n is (30, 0, 40).
    p.cam = {static_cast<int32_t>(std::lround(at.x - u)), static_cast<int32_t>(std::lround(at.y)),
             static_cast<int32_t>(std::lround(at.z - v))};
}

std::string s3d_text(const std::string& title, const std::vector<part>& parts) {
    std::string out = "# " + title + "\nside1 1\nside2 0\n";
    char line[128];
    int base = 0;
    for (const auto& p : parts) {
        out += "# " + p.name + "\n";
        std::snprintf(line, sizeof line, "txt_scale %d\ncam %d %d %d\n", p.txt_scale, p.cam[0],
                      p.cam[1], p.cam[2]);
        out += line;
        for (vec3 q : p.m.v) {
            // The position is rounded before cam is taken off, so parts with different cams still
            // agree on a shared point.
            std::snprintf(line, sizeof line, "vert %ld %ld %ld\n", std::lround(q.x) - p.cam[0],
                          std::lround(q.y) - p.cam[1], std::lround(q.z) - p.cam[2]);
            out += line;
        }
        for (auto t : p.m.f) {
            // Faces count vertices from 0 through the whole file: after a first part of 10
            // vertices, the next part's corner 0 is written as 10.
            std::snprintf(line, sizeof line, "plane %d %d %d\n", t[0] + base, t[1] + base, t[2] + base);
            out += line;
        }
        base += static_cast<int>(p.m.v.size());
    }
    return out;
}

}  // namespace mk
