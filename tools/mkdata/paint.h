// Painting for the show's pictures: a true-colour canvas in doubles, shapes given by signed
// distance functions (anti-aliased by distance), designed palettes, and the reduction of a
// canvas to 8-bit indices with its text palette.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mk {

struct rgb {
    double r = 0, g = 0, b = 0;
};

rgb mix(rgb a, rgb b, double t);
rgb scale(rgb a, double k);

struct canvas {
    int width, height;
    std::vector<rgb> px;

    canvas(int w, int h, rgb fill);
    rgb& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
    const rgb& at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }

    // Every pixel's colour from a function of its centre (x + 0.5, y + 0.5).
    template <class F>
    void fill(F colour_at) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) at(x, y) = colour_at(x + 0.5, y + 0.5);
    }

    // Covers a shape: sdf(x, y) is the signed distance in pixels from the pixel centre to
    // the shape's edge (negative inside). Coverage ramps over one pixel across the edge.
    template <class F>
    void shape(F sdf, rgb colour, double opacity = 1.0) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double d = sdf(x + 0.5, y + 0.5);
                double a = std::fmin(1.0, std::fmax(0.0, 0.5 - d)) * opacity;
                if (a > 0) at(x, y) = mix(at(x, y), colour, a);
            }
    }
};

// Signed distances.
double circle(double x, double y, double cx, double cy, double r);
double segment(double x, double y, double ax, double ay, double bx, double by);  // unsigned
struct point {
    double x, y;
};
double polygon(double x, double y, const std::vector<point>& p);  // signed, even-odd
std::vector<point> star(double cx, double cy, double r_out, double r_in, int points, double turn);
// The shortest periodic difference a - b for a picture that repeats every `period`.
double wrap_delta(double a, double b, double period);

// A designed palette: 256 colours, built from ramps between key colours.
struct palette {
    std::array<std::array<uint8_t, 3>, 256> entry{};
    int used = 0;
    void ramp(rgb from, rgb to, int steps);  // `steps` entries from `from` to `to` inclusive
    void fill_rest(rgb c);                   // remaining entries, so the file has all 256
};

struct image8 {
    int width = 0, height = 0;
    std::vector<uint8_t> index;
    palette pal;
};

// Nearest palette colour for every pixel (squared distance, ties to the lowest index).
image8 reduce(const canvas& c, const palette& pal);
// A grey picture: the byte is the rounded mean of the channels.
std::vector<uint8_t> grey_bytes(const canvas& c);

// The ".pal" text: three one-word header lines, then 256 lines "r g b".
std::string palette_text(const palette& pal);

}  // namespace mk
