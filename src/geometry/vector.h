// The integer 3-vector, the corner record `vertex` and the face record `plane`, with the
// free vector operations the camera uses for normals, lighting and the facing test.
#pragma once

#include <cstdint>

struct texture;  // a texture block made by the display (display/texture.h)

struct vector {
    int32_t x = 0, y = 0, z = 0;

    vector() = default;
    vector(int32_t x_, int32_t y_, int32_t z_) : x(x_), y(y_), z(z_) {}
};

// One corner: position, texture coordinates (16.16), screen position, tag and the normal
// that the camera accumulates. Fields that an initialiser leaves open are set to 0.
struct vertex {
    int32_t x = 0, y = 0, z = 0;
    int32_t u = 0, v = 0;
    int32_t spare1 = 0, spare2 = 0;
    int32_t sx = 0, sy = 0;
    int32_t tag = 0;
    vector normal;

    vertex() = default;
    vertex(int32_t x_, int32_t y_, int32_t z_) : x(x_), y(y_), z(z_) {}
    vertex(int32_t x_, int32_t y_, int32_t z_, int32_t u_, int32_t v_, int32_t tag_)
        : x(x_), y(y_), z(z_), u(u_), v(v_), tag(tag_) {}
};

// One triangular face: corner indices (their order is the winding), texture, extra word,
// tag and face normal.
struct plane {
    int32_t a = 0, b = 0, c = 0;
    const texture* tex = nullptr;
    int32_t extra = 0;
    int32_t tag = -1;
    vector normal;

    plane() = default;
    plane(int32_t a_, int32_t b_, int32_t c_) : a(a_), b(b_), c(c_) {}
    plane(int32_t a_, int32_t b_, int32_t c_, const texture* tex_, int32_t extra_, int32_t tag_)
        : a(a_), b(b_), c(c_), tex(tex_), extra(extra_), tag(tag_) {}
};

vector operator-(vector p);
vector operator+(vector p, vector q);
vector operator-(vector p, vector q);
vector cross(vector p, vector q);
int32_t dot(vector p, vector q);
double length(vector p);
double cosine(vector p, vector q);
vector delta(const vertex& r, const vertex& s);
// Twice the signed screen area of t[0], t[1], t[2]; positive when they run
// counter-clockwise on the screen (rows counted downward).
int32_t facing(const vertex* t);
// The same for the corners a, b, c.
int32_t facing(const vertex& a, const vertex& b, const vertex& c);
