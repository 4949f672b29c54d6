// An open display behind a camera, as start-up makes them (the frame's size, triangles
// clipped to the band of rows, the camera at z -5000), and a texture for the faces: where
// the tests and the fuzzer draw objects of any shape.
#pragma once

#include <memory>

#include "display/texture.h"
#include "display/vga.h"
#include "render/render.h"

struct draw_stage {
    vga screen;
    render camera;
    std::unique_ptr<texture> tex = std::make_unique<texture>();
    draw_stage();
};
