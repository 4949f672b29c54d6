// `render`: the camera pipeline. `draw` moves an object's vertices into camera space and
// projects them, drops faces too near, sums face normals into vertex normals and paints
// the faces farthest first (in the depth tree's order, found by a sort), lighting the
// corners of every face turned towards the viewer and handing it to the display's
// `triangle`. The depth tree itself is the reference's (render/reference.h).
#include "render/render.h"

#include <algorithm>

#include "arith.h"
#include "math/same_math.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The single light sits at the eye.
const vertex lamp(0, 0, 0);

namespace {

// The eye, the camera-space origin, from which the view direction to a corner is taken.
const vertex origin(0, 0, 0);

// a / z truncated toward zero, for z > 0, in double precision: the quotient of two 32-bit
// integers is rounded by less than 2^-22 / z, closer than any fraction k / z comes to an
// integer, so truncating it gives the integer quotient exactly (and faster than the
// integer divide).
[[maybe_unused]] inline int32_t projected(int32_t a, int32_t z) {
    return static_cast<int32_t>(static_cast<double>(a) / static_cast<double>(z));
}

// The screen position of a vertex in front of the eye (z > 0): the centre plus x and y
// scaled by `focal` and divided by z, the two quotients taken side by side.
inline void project_vertex(vertex& w, int32_t focal, int32_t centre_x, int32_t centre_y) {
#ifdef __SSE2__
    // Each lane is the scalar form's own division of the same two doubles, and the
    // quotients lie inside the 32-bit range (|x * focal| <= 2^31, z >= 1), so the pair's
    // truncation is the scalar one's.
    const __m128d scaled = _mm_setr_pd(static_cast<double>(wrap::mul(w.x, focal)),
                                       static_cast<double>(wrap::mul(w.y, focal)));
    const __m128i q = _mm_cvttpd_epi32(_mm_div_pd(scaled, _mm_set1_pd(static_cast<double>(w.z))));
    w.sx = wrap::add(centre_x, _mm_cvtsi128_si32(q));
    w.sy = wrap::add(centre_y, _mm_cvtsi128_si32(_mm_shuffle_epi32(q, 1)));
#else
    w.sx = wrap::add(centre_x, projected(wrap::mul(w.x, focal), w.z));
    w.sy = wrap::add(centre_y, projected(wrap::mul(w.y, focal), w.z));
#endif
}

}  // namespace

namespace {

// The shade's sum, exactly as the lighting defines it: c^15 through pow.
int32_t shade_sum(double c) {
    return wrap::trunc(same_math::pow(c, 15.0) * 16777215.0 + c * 4194303.0);
}

// The same sum for 0.05 <= c <= 1, where it lies between 2e5 and 2.1e7, with c^15 by six
// multiplications instead of pow. Both forms of c^15 lie within 1e-15 of the true power
// (pow within an ulp, each product within half an ulp), so the two sums differ by less
// than 1e-7; where the quick sum is farther than 1e-6 from every integer, both truncate
// to the same one, and the rare sum closer than that is worked out the exact way.
int32_t shade_sum_in_range(double c) {
    const double c2 = c * c, c4 = c2 * c2, c8 = c4 * c4;
    const double sum = c8 * c4 * c2 * c * 16777215.0 + c * 4194303.0;
    const auto below = static_cast<int32_t>(sum - 1e-6), above = static_cast<int32_t>(sum + 1e-6);
    return below == above ? below : shade_sum(c);
}

}  // namespace

int32_t shade(double cos) {
    double c = cos;
    if (!(c >= 0.05)) c = 0.05;  // NaN included
    // Ambient 0x2FFFFF, diffuse up to 0x3FFFFF, a sharp highlight up to 0xFFFFFF.
    const int32_t sum = c <= 1.0 ? shade_sum_in_range(c) : shade_sum(c);
    return std::clamp<int32_t>(wrap::add(sum, 0x2FFFFF), 0, 0xFFFFFF);
}

render::render() = default;
render::~render() = default;

void render::attach(display* d) {
    if (d == nullptr || d->status() != 1) return;
    target_ = d;
    focal = wrap::div(wrap::mul(d->max_x(), 1024), 640);
}

void render::project(const space& object) { project_parts(&object, nullptr); }

// The vertices of `first`, then those of `second` (if any), into `work`, each moved into
// camera space and projected.
void render::project_parts(const space* first, const space* second) {
    const int32_t centre_x = wrap::div(target_->max_x(), 2);
    const int32_t centre_y = wrap::div(target_->max_y(), 2);
    const size_t first_count = static_cast<size_t>(std::max(first->vertex_count(), 0));
    const size_t second_count = second ? static_cast<size_t>(std::max(second->vertex_count(), 0)) : 0;
    work_.resize(first_count + second_count);
    vertex_shade_.assign(work_.size(), -1);
    first->transform_all(work_.data());
    if (second) second->transform_all(work_.data() + first_count);
    for (vertex& w : work_) {
        w.x = wrap::sub(w.x, camera.x);
        w.y = wrap::sub(w.y, camera.y);
        w.z = wrap::sub(w.z, camera.z);
        w.normal = vector();
        // Vertices at or behind the eye are not projected; every face using one fails the
        // near test, so their screen position is never read.
        if (w.z > 0) project_vertex(w, focal, centre_x, centre_y);
    }
}

// The depth tree paints its faces in descending order of depth sum, and of equal sums the
// later face first (a later face always lands in the back subtree of an earlier equal
// one). That order is a sort, so `draw` sorts instead of growing the tree: the normals
// are summed for every kept face first, exactly as filing them all would, and then
// the faces are painted in the tree's order.
void render::draw(const space& object) {
    if (target_ == nullptr) return;
    project_parts(&object, nullptr);
    draw_faces({object.planes.data(), std::max(object.plane_count(), 0), nullptr, 0, 0});
}

// Two objects as the one that merging the second into a copy of the first would make (its
// vertices turned and moved, its faces' corners numbered after the first's vertices),
// without making it: an object without turn or offset moves no vertex, so drawing the
// merged object projects exactly these vertices and files exactly these faces. The
// second's faces are read where they are and renumbered as each is read.
void render::draw(const space& first, const space& second) {
    if (target_ == nullptr) return;
    project_parts(&first, &second);
    draw_faces({first.planes.data(), std::max(first.plane_count(), 0), second.planes.data(),
                std::max(second.plane_count(), 0), std::max(first.vertex_count(), 0)});
}

plane render::face_list::at(int32_t j) const {
    if (j < first_count) return first[j];
    plane f = second[j - first_count];
    f.a = wrap::add(f.a, base);
    f.b = wrap::add(f.b, base);
    f.c = wrap::add(f.c, base);
    return f;
}

void render::draw_faces(const face_list& all) {
    const int32_t faces = all.count();
    // Each face's depth, near and far tests and normal on its own, the normal summed into
    // its corners as it is found: the sums wrap, so no order of adding changes them. Every
    // kept face adds its normal, but only those turned towards the viewer (by their
    // projected corners, fixed by now) are painted, so only they are sorted: leaving
    // faces out of a sort by depth and slot does not change the order of the others.
    face_keys_.resize(static_cast<size_t>(faces));
    face_is_painted_.resize(static_cast<size_t>(faces));
    for (int32_t j = 0; j < faces; ++j) {
        plane face = all.at(j);
        int32_t depth = 0;
        const bool kept = face_kept(face, depth);
        face_is_painted_[static_cast<size_t>(j)] = false;
        if (!kept) continue;
        add_normal(face);
        const size_t index[3] = {static_cast<size_t>(face.a), static_cast<size_t>(face.b),
                                 static_cast<size_t>(face.c)};
        face_is_painted_[static_cast<size_t>(j)] = facing(work_[index[0]], work_[index[1]], work_[index[2]]) > 0;
        // Signed order as unsigned: flip the sign bit.
        face_keys_[static_cast<size_t>(j)] = static_cast<uint32_t>(depth) ^ 0x80000000u;
    }
    painted_faces_.clear();
    keys_.clear();
    for (int32_t j = 0; j < faces; ++j) {
        if (!face_is_painted_[static_cast<size_t>(j)]) continue;
        painted_faces_.push_back(j);
        keys_.push_back(face_keys_[static_cast<size_t>(j)]);
    }
    sort_faces();
    light_corners(all);
    for (size_t at = 0; at < order_.size(); ++at) {
        const painted_face& f = painted_[at];
        target_->triangle(corners_.data() + 3 * at, f.tex, f.shade[0], f.shade[1], f.shade[2]);
    }
}

// In painting order: each painted face's corners and their shades. A vertex's shade
// depends on its position and normal only, both fixed once every face has been filed, so
// it is worked out once, for the first face that needs it, and kept for the others. The
// display sorts each face's corner records in place as it fills the face.
void render::light_corners(const face_list& all) {
    const size_t count = order_.size();
    painted_.resize(count);
    corners_.resize(3 * count);
    for (size_t at = 0; at < count; ++at) {
        const plane face = all.at(painted_faces_[order_[at]]);
        const size_t index[3] = {static_cast<size_t>(face.a), static_cast<size_t>(face.b),
                                 static_cast<size_t>(face.c)};
        painted_face& f = painted_[at];
        vertex* corners = corners_.data() + 3 * at;
        for (int k = 0; k < 3; ++k) corners[k] = work_[index[k]];
        f.tex = face.tex;
        for (int k = 0; k < 3; ++k) {
            int32_t& known = vertex_shade_[index[k]];
            if (known < 0) known = corner_shade(corners[k]);
            const int32_t value = known;
            f.shade[k] = value;
        }
    }
}

// A stable radix sort of the slots by ascending key, 8 bits a pass (a pass in which every
// key has the same byte is skipped), read backwards: descending depth, and among equal
// depths the later slot first.
void render::sort_faces() {
    const size_t n = keys_.size();
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
    scratch_keys_.resize(n);
    scratch_order_.resize(n);
    // The four passes' counts in one reading of the keys: a pass moves keys without
    // changing the set of them, so its byte's counts are the same before it as after.
    uint32_t counts[4][256] = {};
    for (size_t i = 0; i < n; ++i) {
        const uint32_t key = keys_[i];
        ++counts[0][key & 0xFFu];
        ++counts[1][(key >> 8) & 0xFFu];
        ++counts[2][(key >> 16) & 0xFFu];
        ++counts[3][key >> 24];
    }
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t* const count = counts[shift / 8];
        if (n == 0 || count[(keys_[0] >> shift) & 0xFFu] == n) continue;
        uint32_t at = 0;
        for (uint32_t& c : counts[shift / 8]) {
            const uint32_t here = c;
            c = at;
            at += here;
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t to = count[(keys_[i] >> shift) & 0xFFu]++;
            scratch_keys_[to] = keys_[i];
            scratch_order_[to] = order_[i];
        }
        keys_.swap(scratch_keys_);
        order_.swap(scratch_order_);
    }
    std::reverse(order_.begin(), order_.end());
}

bool render::face_kept(plane& face, int32_t& depth) const {
    // A corner that names no vertex of `work` would read outside it: such a face is skipped.
    const auto count = static_cast<int64_t>(work_.size());
    for (const int32_t corner : {face.a, face.b, face.c})
        if (corner < 0 || corner >= count) return false;
    const vertex& a = work_[static_cast<size_t>(face.a)];
    const vertex& b = work_[static_cast<size_t>(face.b)];
    const vertex& c = work_[static_cast<size_t>(face.c)];

    depth = wrap::add(wrap::add(a.z, b.z), c.z);
    if (a.z <= near_limit || b.z <= near_limit || c.z <= near_limit) return false;
    if (far_limit != -1 && a.z >= far_limit && b.z >= far_limit && c.z >= far_limit) return false;

    // Edges are scaled down by 16 before the cross product to keep it within 32 bits.
    face.normal = cross(delta(a, b), -delta(b, c));
    return true;
}

void render::add_normal(const plane& face) {
    vertex& a = work_[static_cast<size_t>(face.a)];
    vertex& b = work_[static_cast<size_t>(face.b)];
    vertex& c = work_[static_cast<size_t>(face.c)];
    a.normal = a.normal + face.normal;
    b.normal = b.normal + face.normal;
    c.normal = c.normal + face.normal;
}

bool render::keep_face(plane& face, int32_t& depth) {
    if (!face_kept(face, depth)) return false;
    add_normal(face);
    return true;
}

int32_t render::corner_shade(const vertex& corner) {
    // H points from the eye through the corner; lit by how well it lines up with the
    // vertex normal, which points away from the viewer on a face turned towards it.
    const vector h = delta(origin, corner) + delta(lamp, corner);
    return shade(cosine(h, corner.normal));
}
