// Texture blocks from the bytes of the texel image and the texture's text palette: pixel
// doubling of 128 x 128 images and the shade table of 256 brightness levels.
#include "display/texture.h"

#include <algorithm>
#include <cstring>

#include "arith.h"
#include "display/palette_file.h"

namespace {

// A 128 x 128 image becomes 256 x 256 by doubling every texel in both directions.
void double_texels(uint8_t* texels) {
    uint8_t small[128 * 128];
    std::memcpy(small, texels, sizeof small);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) texels[y * 256 + x] = small[(y / 2) * 128 + x / 2];
}

// Level L scales a component by L / 128, truncating, then clamps it to 0..255. Components
// come unchecked from the file, so the product wraps like every 32-bit product.
uint32_t scaled(int32_t k, int32_t level) {
    int32_t c = wrap::div(wrap::mul(k, level), 128);
    if (c < 0) c = 0;
    if (c > 255) c = 255;
    return static_cast<uint32_t>(c);
}

}  // namespace

std::unique_ptr<texture> make_texture(std::span<const uint8_t> image, std::span<const uint8_t> palette_text) {
    palette_entries colours;
    read_palette(palette_text, palette_header::three_words, colours);
    return make_texture(image, colours);
}

std::unique_ptr<texture> make_texture(std::span<const uint8_t> image, const palette_entries& colours) {
    auto tex = std::make_unique<texture>();
    const size_t n = std::min(image.size(), sizeof tex->texels);
    std::copy_n(image.begin(), n, tex->texels);
    if (n == 128 * 128) double_texels(tex->texels);

    for (int32_t level = 0; level < 256; ++level)
        for (int32_t c = 0; c < 256; ++c)
            tex->shade[level * 256 + c] = (scaled(colours[c][0], level) << 16) |
                                          (scaled(colours[c][1], level) << 8) |
                                          scaled(colours[c][2], level);
    return tex;
}
