// An open 320 x 200 display that records every triangle it is given, then changes the
// records as the real rasteriser may (it sorts them and moves their rows), so that a camera
// that hands over records it still needs is caught.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/texture.h"
#include "geometry/vector.h"

struct triangle_call {
    vertex corners[3];
    const texture* tex;
    int32_t shades[3];

    bool operator==(const triangle_call& o) const {
        return std::memcmp(corners, o.corners, sizeof corners) == 0 && tex == o.tex &&
               shades[0] == o.shades[0] && shades[1] == o.shades[1] && shades[2] == o.shades[2];
    }
};

class recording_display : public display {
public:
    recording_display() { status_ = 1; }
    int32_t max_x() override { return 319; }
    int32_t max_y() override { return 199; }
    void triangle(vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2) override {
        calls.push_back({{records[0], records[1], records[2]}, tex, {s0, s1, s2}});
        std::swap(records[0], records[2]);
        records[0].sy = -12345;
        records[1].z = 0;
    }
    std::vector<triangle_call> calls;
};
