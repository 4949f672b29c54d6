// How the 320 x 200 frame memory looks on a VGA monitor, in one place for every presenter:
// the picture is 320 x 240 square units (each of the 200 rows 1.2 units tall), surrounded
// by an 8-unit overscan border in the DAC colour of the palette entry the border register
// holds. The CPU composer here turns the frame memory and the registers into RGB pixels
// (for files and videos); the window scales the same units on the GPU.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga_ports.h"

namespace platform {

constexpr int picture_units_w = 320;
constexpr int picture_units_h = 240;
constexpr int border_units = 8;
constexpr int content_units_w = picture_units_w + 2 * border_units;   // 336
constexpr int content_units_h = picture_units_h + 2 * border_units;   // 256

// The picture at 4:3, `scale` output pixels per unit (scale >= 1), with or without its
// border, as 8-bit RGB triples, row-major. Output row r of the picture shows frame row
// r * 200 / (240 * scale) (nearest rows), column c shows frame column c / scale. Sets w, h.
void compose(const vga_ports& ports, const uint8_t* frame, int scale, std::vector<uint8_t>& rgb,
             int& w, int& h, bool with_border);

// The same picture as compose makes, as palette indices (one byte a pixel): the frame
// memory's own bytes, and `border` (the border register's index) around them.
void compose_indices(uint8_t border, const uint8_t* frame, int scale, std::vector<uint8_t>& index, int& w, int& h,
                     bool with_border);

// The bare 320 x 200 frame memory through the palette, one RGB triple per byte.
void compose_raw(const vga_ports& ports, const uint8_t* frame, std::vector<uint8_t>& rgb);

}  // namespace platform
