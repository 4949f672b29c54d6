// The bench's figure of capture's own work beside the show's: a frame's PNG file. Natively
// it is measured (capture_rows.cpp); the web page's bench, which has no capture, has none
// (capture_rows_none.cpp).
#pragma once

#include "harness.h"

// The PNG file capture writes for the frame memory and registers as they stand, at the
// default scale.
void bench_png_frame(bench::report& out);
