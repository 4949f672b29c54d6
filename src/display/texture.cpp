// Texture blocks: the texel image and the texture's text palette, pixel doubling of
// 128 x 128 images and the shade table of 256 brightness levels; `load_texture` reads the
// two files through `file`.
#include "display/texture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "arith.h"
#include "display/palette_file.h"
#include "display/vga.h"
#include "io/file.h"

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
    auto tex = std::make_unique<texture>();
    int32_t colours[256][3];
    read_palette(palette_text, palette_header::three_words, colours);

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

// The files are read in the order the loader has always used: the image opened, the
// palette read, then the image read in one piece. A file that cannot be opened or read
// gives nullptr, and texture_failure() says which and why.
texture* vga::load_texture(const char* image, const char* palette_name) {
    texture_failure_ = {};
    file img(image);
    if (img.handle < 0) {
        texture_failure_ = {image, errno, img.refusal};
        return nullptr;
    }
    const file_bytes palette = read_file(palette_name);
    if (palette.failure) {
        texture_failure_ = palette.failure;
        return nullptr;
    }
    std::vector<uint8_t> texels(sizeof texture::texels);
    const int32_t n = img.read(texels.data(), static_cast<int32_t>(texels.size()));
    if (n < 0) {  // opened but unreadable, such as a directory
        texture_failure_ = {image, errno, {}};
        return nullptr;
    }
    return make_texture({texels.data(), static_cast<size_t>(n)}, palette.bytes).release();
}
