// The show's letter shapes as pen strokes: polylines in a box 8 units wide and 12 high
// (y down). The bitmap font, the logo's title and the 3D greetings letters are all drawn
// from these strokes.
#pragma once

#include <vector>

#include "paint.h"

namespace mk {

using polyline = std::vector<point>;

// The strokes of a character: A-Z (either case) and the symbols [ \ ] ^ _ ` { | } ~.
// Every other character has no strokes.
const std::vector<polyline>& strokes_of(char c);

// Unsigned distance from (x, y) to the nearest stroke, after mapping stroke units to
// pixels as x0 + sx * u, y0 + sy * v.
double stroke_distance(const std::vector<polyline>& s, double x, double y, double x0, double y0,
                       double sx, double sy);

}  // namespace mk
