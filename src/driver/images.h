// ".raw" images with text ".pal" palettes, turned into true-colour images for the effects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "display/palette_file.h"
#include "frame.h"

constexpr size_t grey_pixels = frame_words;  // a whole frame
constexpr size_t map_entries = 65536;        // 256 x 256

// 320 x 200 grey picture from a file's bytes: 64000 words, each byte in all three
// channels; the pixels a short file does not hold are black.
uint32_t* grey_image(std::span<const uint8_t> raw);
// 256 x 256 picture through a palette with three header lines; a 128 x 128 file is
// mirrored into a seamless tile, any other size is used in file order (index 0 past its
// end). Any bytes make a picture.
uint32_t* palette_image(std::span<const uint8_t> raw, std::span<const uint8_t> palette_text);
// The same through colours already read from such a palette.
uint32_t* palette_image(std::span<const uint8_t> raw, const palette_entries& table);
