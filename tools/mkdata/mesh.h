// Triangle meshes for the show's objects, and the ".s3d" text they are written as.
//
// Winding: the camera draws a face when its corners run counter-clockwise on the screen
// with rows counted downward, which in the object's own coordinates means that
// (b - a) x (c - a) points out of the solid. Closed pieces are built and then turned so
// that their signed volume is positive; open, thin pieces (fins) get two layers of their
// own vertices, one wound for each side, so that each layer's corner normals agree.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "texture_bands.h"

namespace mk {

struct vec3 {
    double x = 0, y = 0, z = 0;
};
inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(vec3 a) { return std::sqrt(dot(a, a)); }
inline vec3 unit(vec3 a) { return a * (1.0 / norm(a)); }

struct mesh {
    std::vector<vec3> v;
    std::vector<std::array<int, 3>> f;

    int add(vec3 p) {
        v.push_back(p);
        return static_cast<int>(v.size()) - 1;
    }
    // Adds the triangle unless two corners coincide.
    void tri(int a, int b, int c);
    // Adds the triangle wound so that its outward side is towards `out`.
    void tri_facing(int a, int b, int c, vec3 out);
    void append(const mesh& m);
    double signed_volume() const;
    void make_outward();  // for closed pieces: reverse every face if the volume is negative
};

// Surface of revolution about the y axis: profile points (radius, y); a radius of 0 is a
// single pole vertex. Smooth: neighbouring faces share corners.
mesh lathe(const std::vector<std::array<double, 2>>& profile, int segments);
// Closed tube through rings of equal size (smooth), closed at the ends by two poles.
mesh loft(const std::vector<std::vector<vec3>>& rings, vec3 first_pole, vec3 last_pole);
// A thin surface between two polylines of equal length, as two layers.
mesh two_sided_strip(const std::vector<vec3>& inner, const std::vector<vec3>& outer, vec3 front);
// Convex solid with flat faces: the hull faces given as rings of corners; each face gets
// its own corners so that its edges stay sharp.
mesh box(vec3 centre, vec3 a1, vec3 a2, vec3 a3);  // half-axes
// A prism along the x axis through polygon sections (each the same corner count), with
// flat faces and sharp edges, closed at both ends.
mesh prism(const std::vector<std::vector<vec3>>& sections);

// One piece of an object file with its own texture mapping.
struct part {
    std::string name;
    mesh m;
    int32_t txt_scale = 65536;
    std::array<int32_t, 3> cam{0, 0, 0};
};

// Moves the object's bounding box centre to the origin and scales it so that its farthest
// corner is `radius` from the origin (objects turn about the origin).
void fit_radius(std::vector<part>& parts, double radius);
// Chooses txt_scale and cam so that the part's rows v = (y + z) * T fill band `b`; the
// scale is capped at `max_scale` texels per file unit.
void fit_band(part& p, band b, double max_scale = 4.0);
// Chooses cam so that point `at` of the part lands on texel (u, v) at one texel per unit.
void pin_texel(part& p, vec3 at, double u, double v);

std::string s3d_text(const std::string& title, const std::vector<part>& parts);

}  // namespace mk
