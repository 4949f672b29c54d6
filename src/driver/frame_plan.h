// A frame of the show in two halves: what the timeline's flow decides (the small state a
// frame's pixels depend on: which scene, the object's angles, the zoom's frame value and
// lights, where the words stand) and the drawing of it, which reads the show's long-lived
// data (objects, textures, images, tables) and writes only the canvas it is given. No
// frame reads the pixels of another: every frame starts from the cleared buffer and the
// cleared overlay, so frames may be drawn in any order, side by side, each on a canvas of
// its own, and come out the same bytes.
#pragma once

#include <cstdint>

#include "effects/font.h"

struct show_state;
class vga;
class render;
class space;

struct frame_plan {
    int scene = 0;                 // 1..7
    int32_t angles[2][3] = {};     // the object's angles; scene 3: the hammer's, then the sickle's
    int32_t zoom_t = 0;            // the zoom's frame value (scenes 2..6)
    int32_t lights = 0;            // lights of the zoom
    word_plan words;
    // false: nothing needs this frame's pixels, so it is played (decided, counted,
    // presented) without drawing it; what it would have drawn no other frame reads.
    bool draw = true;
};

// What a frame is drawn with: a display, a camera attached to it, the overlay (all zero
// between frames) and background buffers, and the objects, which the drawing turns to the
// plan's angles. The show's own, or a copy of them for drawing elsewhere.
struct frame_canvas {
    vga* screen = nullptr;
    render* camera = nullptr;
    uint32_t* overlay = nullptr;
    uint32_t* background = nullptr;
    space* first = nullptr;
    space* hammer = nullptr;
    space* sickle = nullptr;
    space* bottle = nullptr;
    space* greets = nullptr;
};

// The show's own canvas: its display, camera, buffers and objects.
frame_canvas canvas_of(show_state& s);

// Draws the frame of `plan` on `canvas` and shows it into the canvas display's frame
// memory. Reads of `s` only its images and tables (zoom image, logo, blend tables).
void draw_frame(const show_state& s, const frame_canvas& canvas, const frame_plan& plan);

// Who draws the frames the timeline decides, when the flow does not draw them itself:
// `capture` hands them to threads that draw several side by side.
class frame_painter {
public:
    virtual ~frame_painter() = default;
    // The frame of `plan` is drawn (now or later) and presented now, in the flow's order.
    virtual void paint(const show_state& s, const frame_plan& plan) = 0;
    // Every frame painted so far is drawn and delivered: the show's data may change.
    virtual void settle() = 0;
    // The show's objects or camera may have changed since the last call (the timeline's
    // start and each scene's preparation); called while settled.
    virtual void refresh(const show_state& s) = 0;
};
