// The texture block: 256 x 256 texel indices into the texture's own palette, followed by
// its shade table of 256 brightness levels x 256 colours (level 128 = the colour itself).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "display/palette.h"

struct texture {
    uint8_t texels[256 * 256];     // texel (u, v) at v * 256 + u
    uint32_t shade[256 * 256];     // entry (level, colour) at level * 256 + colour, 0x00RRGGBB
};

static_assert(sizeof(texture) == 327680, "a texture block is 327680 bytes");

// The block from a texel image's bytes (256 x 256, or 128 x 128 doubled to that; what the
// image does not reach is texel 0) and a text palette with three header words. Any bytes
// make a texture: a short palette leaves the colours it does not hold black.
std::unique_ptr<texture> make_texture(std::span<const uint8_t> image, std::span<const uint8_t> palette_text);
// The same from the palette's colours as read_palette (display/palette_file.h) takes them
// from its text after three header words.
std::unique_ptr<texture> make_texture(std::span<const uint8_t> image, const palette_entries& colours);
