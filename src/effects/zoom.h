// The zoom background: a rotating, zooming view of a 256 x 256 picture, lit by up to five
// drifting coloured lights, computed exactly at 40-pixel segment ends and interpolated
// in 16.16 between them.
#pragma once

#include <cstdint>

// Number of lights drawn, 0..5; the timeline raises it in the fourth scene.
extern int32_t light_count;

void zoom_setup();
void zoom_free();
// Writes rows 40..159 of `target` (320 wide) from `image` (256 x 256) for frame value t.
void zoom_frame(const uint32_t* image, uint32_t* target, int32_t t);
// start/end: red light, green light, blue light, u, v (16.16 each).
void zoom_segment(const uint32_t* image, uint32_t* target, int32_t y, int32_t xs, int32_t xe,
                  const int32_t start[5], const int32_t end[5]);
