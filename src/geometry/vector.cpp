// The free vector operations: wrapping integer arithmetic for sums, products, cross and
// dot products, truncating division for edge deltas, and the two double-precision helpers
// (`length`, `cosine`) that feed the lighting.
#include "geometry/vector.h"

#include <cmath>

#include "arith.h"

vector operator-(vector p) { return {wrap::neg(p.x), wrap::neg(p.y), wrap::neg(p.z)}; }

vector operator+(vector p, vector q) {
    return {wrap::add(p.x, q.x), wrap::add(p.y, q.y), wrap::add(p.z, q.z)};
}

vector operator-(vector p, vector q) {
    return {wrap::sub(p.x, q.x), wrap::sub(p.y, q.y), wrap::sub(p.z, q.z)};
}

vector cross(vector p, vector q) {
    return {wrap::sub(wrap::mul(p.y, q.z), wrap::mul(p.z, q.y)),
            wrap::sub(wrap::mul(p.z, q.x), wrap::mul(p.x, q.z)),
            wrap::sub(wrap::mul(p.x, q.y), wrap::mul(p.y, q.x))};
}

int32_t dot(vector p, vector q) {
    return wrap::add(wrap::add(wrap::mul(p.x, q.x), wrap::mul(p.y, q.y)), wrap::mul(p.z, q.z));
}

double length(vector p) {
    // The squared length is an integer sum and may wrap negative; the 0.1 keeps the
    // zero vector's length above zero. A negative operand has length 0, not NaN.
    const double s = static_cast<double>(dot(p, p)) + 0.1;
    if (!(s >= 0.0)) return 0.0;
    return std::sqrt(s);
}

double cosine(vector p, vector q) {
    const double l = length(p) * length(q);
    if (l == 0.0) return 0.0;
    return static_cast<double>(dot(p, q)) / l;
}

vector delta(const vertex& r, const vertex& s) {
    return {wrap::div(wrap::sub(s.x, r.x), 16), wrap::div(wrap::sub(s.y, r.y), 16),
            wrap::div(wrap::sub(s.z, r.z), 16)};
}

int32_t facing(const vertex* t) { return facing(t[0], t[1], t[2]); }

int32_t facing(const vertex& a, const vertex& b, const vertex& c) {
    return wrap::sub(wrap::mul(wrap::sub(c.sx, a.sx), wrap::sub(b.sy, a.sy)),
                     wrap::mul(wrap::sub(b.sx, a.sx), wrap::sub(c.sy, a.sy)));
}
