// ".raw" images with text ".pal" palettes, turned into true-colour images for the effects.
#pragma once

#include <cstdint>

// 320 x 200 grey picture: 64000 words, each byte in all three channels.
uint32_t* load_grey(const char* name);
// 256 x 256 picture through its palette; a 128 x 128 file is mirrored into a seamless tile.
uint32_t* load_image(const char* image, const char* palette);
