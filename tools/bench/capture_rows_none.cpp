// Where there is no capture program (the web page's bench), no figure of its work.
#include "capture_rows.h"

void bench_png_frame(bench::report&) {}
