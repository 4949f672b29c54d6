// `space`: the rigid object's storage, its rotation (kept only as sines and cosines),
// the world-space `transform` of one vertex, and `merge`, which bakes another object's
// rotation and position into copies of its vertices.
#include "geometry/space.h"


#include "arith.h"
#include "math/same_math.h"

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
