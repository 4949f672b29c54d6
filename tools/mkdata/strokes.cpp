// Letter strokes written as small path strings: "M x,y" starts a polyline, "L x,y" draws a
// line to a point, "A cx,cy,rx,ry,a0,a1" follows an elliptic arc from angle a0 to a1 in
// degrees (0 = right, 90 = down), adding its points to the current polyline; "N" makes the
// next arc start a polyline of its own.
#include "strokes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace mk {

namespace {

// Turns a character into polylines and measures how far a point lies from them. strokes_of folds
// the case, looks the path up in paths() and has parse convert it on the first request, keeping
// the result in a static map for later calls. stroke_distance takes such a result and applies the
// caller's offset and scale itself, so the cached strokes stay in their own units.
std::vector<polyline> parse(const char* path) {
    std::vector<polyline> out;
    std::istringstream in(path);
    std::string word;
    bool fresh = true;
    while (in >> word) {
        char cmd = word[0];
        if (cmd == 'N') {
            fresh = true;
            continue;
        }
        std::vector<double> n;
        std::stringstream nums(word.substr(1));
        std::string item;
        while (std::getline(nums, item, ',')) n.push_back(std::strtod(item.c_str(), nullptr));
        if (cmd == 'M') {
            out.push_back({{n[0], n[1]}});
        } else if (cmd == 'L') {
            // L extends the last polyline, so a path has to open with M or an arc, as those in the
            // table do.
            out.back().push_back({n[0], n[1]});
        } else if (cmd == 'A') {
            // Without a preceding N the arc's points join the open polyline, and a straight piece
            // links the pen to the arc's start unless they coincide: in S both arcs meet at (4,6).
            if (fresh || out.empty()) out.push_back({});
            double span = n[5] - n[4];
            // A step covers at most 22.5 degrees. C runs from -45 to -315, a span of -270, which
            // gives 12 steps and 13 points; the span keeps its sign below, so the arc turns
            // anticlockwise on screen.
            int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(span) / 22.5)));
            for (int i = 0; i <= steps; ++i) {
                double a = (n[4] + span * i / steps) * M_PI / 180.0;
                out.back().push_back({n[0] + n[2] * std::cos(a), n[1] + n[3] * std::sin(a)});
            }
        }
        fresh = false;
    }
    return out;
}

// Some shapes leave the 8 by 12 box: the brackets reach from y = -1 to 13, so drawing code needs a
// margin.
const std::map<char, const char*>& paths() {
    static const std::map<char, const char*> p = {
        {'A', "M0,12 L4,0 L8,12 M1.6,8 L6.4,8"},
        {'B', "M0,0 L0,12 L4.8,12 A4.8,9,3.2,3,90,-90 L0,6 M0,6 L4.4,6 A4.4,3,3,3,90,-90 L0,0"},
        {'C', "N A4.2,6,4,6,-45,-315"},
        {'D', "M0,0 L0,12 L3,12 A3,6,5,6,90,-90 L0,0"},
        {'E', "M8,0 L0,0 L0,12 L8,12 M0,6 L6,6"},
        {'F', "M8,0 L0,0 L0,12 M0,6 L6,6"},
        {'G', "N A4,6,4,6,-45,-360 L4.5,6"},
        {'H', "M0,0 L0,12 M8,0 L8,12 M0,6 L8,6"},
        {'I', "M4,0 L4,12 M1.5,0 L6.5,0 M1.5,12 L6.5,12"},
        {'J', "M7,0 L7,8.5 A3.8,8.5,3.2,3.5,0,180"},
        {'K', "M0,0 L0,12 M8,0 L0,7.5 M2.8,5.2 L8,12"},
        {'L', "M0,0 L0,12 L8,12"},
        {'M', "M0,12 L0,0 L4,8 L8,0 L8,12"},
        {'N', "M0,12 L0,0 L8,12 L8,0"},
        {'O', "N A4,6,4,6,0,360"},
        {'P', "M0,12 L0,0 L4.5,0 A4.5,3.3,3.5,3.3,-90,90 L0,6.6"},
        {'Q', "N A4,6,4,6,0,360 M4.6,8.6 L8,12.4"},
        {'R', "M0,12 L0,0 L4.5,0 A4.5,3.3,3.5,3.3,-90,90 L0,6.6 M4,6.6 L8,12"},
        {'S', "N A4,3,3.8,3,-30,-270 A4,9,4,3,-90,150"},
        {'T', "M0,0 L8,0 M4,0 L4,12"},
        {'U', "M0,0 L0,8 A4,8,4,4,180,0 L8,0"},
        {'V', "M0,0 L4,12 L8,0"},
        {'W', "M0,0 L2,12 L4,4 L6,12 L8,0"},
        {'X', "M0,0 L8,12 M8,0 L0,12"},
        {'Y', "M0,0 L4,6 L8,0 M4,6 L4,12"},
        {'Z', "M0,0 L8,0 L0,12 L8,12"},
        {'[', "M5.5,-1 L2.5,-1 L2.5,13 L5.5,13"},
        {'\\', "M0,0 L8,12"},
        {']', "M2.5,-1 L5.5,-1 L5.5,13 L2.5,13"},
        {'^', "M1,4 L4,0 L7,4"},
        {'_', "M0,13 L8,13"},
        {'`', "M3,-0.5 L5.5,2.5"},
        {'{', "M6,-1 L4.5,-1 L3.5,0 L3.5,5 L2,6 L3.5,7 L3.5,12 L4.5,13 L6,13"},
        {'|', "M4,-1 L4,13"},
        {'}', "M2,-1 L3.5,-1 L4.5,0 L4.5,5 L6,6 L4.5,7 L4.5,12 L3.5,13 L2,13"},
        {'~', "M0,7 L2,5 L6,7 L8,5"},
    };
    return p;
}

}  // namespace

const std::vector<polyline>& strokes_of(char c) {
    static std::map<char, std::vector<polyline>> cache;
    static const std::vector<polyline> none;
    char key = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    auto found = paths().find(key);
    if (found == paths().end()) return none;
    auto& slot = cache[key];
    // An empty slot means not parsed yet. References to map elements survive later insertions, so
    // strokes handed out earlier stay valid.
    if (slot.empty()) slot = parse(found->second);
    return slot;
}

double stroke_distance(const std::vector<polyline>& s, double x, double y, double x0, double y0,
                       double sx, double sy) {
    // With no strokes this value is returned unchanged, so a blank character is far from every
    // pixel.
    double d = 1e30;
    for (const polyline& p : s) {
        // A lone point has no segment for the loop below, so it is measured as a dot.
        if (p.size() == 1) d = std::min(d, std::hypot(x - (x0 + sx * p[0].x), y - (y0 + sy * p[0].y)));
        for (size_t i = 1; i < p.size(); ++i)
            d = std::min(d, segment(x, y, x0 + sx * p[i - 1].x, y0 + sy * p[i - 1].y,
                                    x0 + sx * p[i].x, y0 + sy * p[i].y));
    }
    return d;
}

}  // namespace mk
