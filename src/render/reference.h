// The camera's plain reference, for the tests that hold `draw` to it (linked into tests
// only, not into the show).
#pragma once

#include "geometry/space.h"
#include "render/render.h"

// `draw` through the depth tree itself: the object projected, every face filed into the
// tree with `insert`, then `paint` from the root. Quadratic for faces listed far to near;
// `draw` gives the very same triangle calls by a sort.
void draw_through_tree(render& camera, const space& object);
