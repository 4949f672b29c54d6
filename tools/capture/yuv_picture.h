// The screen straight to the 4:2:0 planes that video encoders take, so that no colour
// conversion runs on full-size RGB frames: the palette is converted once per frame (256
// entries), every output pixel is a table look-up of its palette index.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga_ports.h"
#include "video_parts.h"

namespace capture {

// An 8-bit RGB colour as BT.709 limited-range Y, Cb, Cr (rounded to the nearest value).
void bt709_limited(int r, int g, int b, uint8_t& y, uint8_t& cb, uint8_t& cr);

// The screen laid out as `layout` says (see compose_output) as planar 4:2:0 YUV: the Y
// plane of w x h, then Cb and Cr of w/2 x h/2, with (w, h) from output_size. Each Cb and Cr
// sample is the rounded mean of its four pixels'. Outside the picture: black (16, 128, 128).
// `rows` is scratch memory for the expanded index rows.
void compose_yuv420(const picture_layout& layout, const platform::vga_ports& ports, const uint8_t* frame,
                    std::vector<uint8_t>& rows, std::vector<uint8_t>& out);

}  // namespace capture
