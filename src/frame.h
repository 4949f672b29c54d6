// The frame: 320 x 200 pixels, row-major, one 32-bit true-colour word per pixel in the
// display's buffer and one palette index per pixel in the frame memory. Triangles are
// clipped to the band of rows 40..159 in the middle of it, which the zoom background fills.
#pragma once

constexpr int frame_width = 320;
constexpr int frame_height = 200;
constexpr int frame_words = frame_width * frame_height;  // 64000
constexpr int band_first_row = 40;
constexpr int band_last_row = 159;
constexpr int band_height = band_last_row - band_first_row + 1;  // 120
