// Fuzz target: the ".s3d" object reader on any bytes, and the object it makes drawn by the
// camera into an open display, so that whatever the file holds (indices, sizes of numbers,
// coordinates at the limits) goes through projection, depth sorting and filling too.
#include <cstdint>

#include "draw_stage.h"
#include "geometry/space.h"
#include "platform/headless.h"

namespace {

draw_stage* the_stage = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless::reset();
    static draw_stage s;
    the_stage = &s;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    draw_stage& s = *the_stage;
    space object;
    object.default_tex = s.tex.get();
    // The scale comes from the input's length, so that small, plain and shrinking scales
    // (as the show uses 0.6 to 4.0) are all tried.
    const double scales[] = {4.0, 1.0, 0.6, 3.0, -2.5, 1e6};
    object.read({data, size}, 1, scales[size % 6]);
    object.set_angles(static_cast<double>(size % 360), 30.0, static_cast<double>((size * 7) % 360));
    s.camera.draw(object);
    s.screen.show();
    return 0;
}
