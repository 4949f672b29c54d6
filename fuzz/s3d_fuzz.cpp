// Fuzz target: the ".s3d" object reader on any bytes, and the object it makes drawn by the
// camera into an open display, so that whatever the file holds (indices, sizes of numbers,
// coordinates at the limits) goes through projection, depth sorting and filling too.
#include <cstdint>
#include <memory>

#include "display/texture.h"
#include "display/vga.h"
#include "geometry/space.h"
#include "platform/headless.h"
#include "render/render.h"

namespace {

struct stage {
    vga screen;
    render camera;
    std::unique_ptr<texture> tex = std::make_unique<texture>();

    stage() {
        screen.open(320, 200);
        screen.viewport(0, 40, 319, 159);
        camera.camera = vector(0, 0, -5000);
        camera.attach(&screen);
        for (int i = 0; i < 65536; ++i) {
            tex->texels[i] = static_cast<uint8_t>(i * 7);
            tex->shade[i] = static_cast<uint32_t>(i) * 0x010101u;
        }
    }
};

stage* the_stage = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless::reset();
    static stage s;
    the_stage = &s;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stage& s = *the_stage;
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
