/*
 * Opens and clips the display before the camera is attached, then fills the texture with patterns
 * computed from the index.
 */
#include "draw_stage.h"

draw_stage::draw_stage() {
    screen.open(320, 200);
    screen.viewport(0, 40, 319, 159);
    camera.camera = vector(0, 0, -5000);
    camera.attach(&screen);
    for (int i = 0; i < 65536; ++i) {
        tex->texels[i] = static_cast<uint8_t>(i * 7);
        tex->shade[i] = static_cast<uint32_t>(i) * 0x010101u;
    }
}
