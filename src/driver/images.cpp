// The image loaders: headerless 8-bit ".raw" pictures, turned into true-colour images
// either as grey levels or through a text ".pal" palette, with 128 x 128 pictures
// mirrored into a seamless 256 x 256 tile. The named loaders read the files at the
// driver's edge (data_files.h).
#include "driver/images.h"

#include <algorithm>
#include <vector>

#include "arith.h"
#include "display/palette_file.h"

namespace {

constexpr size_t small_picture = 16384;  // 128 x 128

}  // namespace

uint32_t* grey_image(std::span<const uint8_t> raw) {
    // A short file is not an error: the pixels it does not hold are black.
    const size_t n = std::min(raw.size(), grey_pixels);
    uint32_t* image = new uint32_t[grey_pixels]();
    for (size_t i = 0; i < n; ++i) image[i] = raw[i] * 0x010101u;
    return image;
}

uint32_t* palette_image(std::span<const uint8_t> raw, std::span<const uint8_t> palette_text) {
    palette_entries table;
    read_palette(palette_text, palette_header::three_lines, table);
    return palette_image(raw, table);
}

uint32_t* palette_image(std::span<const uint8_t> raw, const palette_entries& table) {

    // Any picture but a 128 x 128 one is used in file order, up to 256 x 256, 256 to a
    // row; entries the file does not reach are index 0.
    std::vector<uint8_t> map(map_entries, 0);
    const size_t n = std::min(raw.size(), map_entries);
    std::copy_n(raw.begin(), n, map.begin());

    if (n == small_picture) {
        // File row j, column k goes to the cells (j, k), (255 - j, k), (j, 255 - k) and
        // (255 - j, 255 - k), cell (x, y) at y * 256 + x: the picture transposed in the
        // top-left quadrant and mirrored into the other three, so the tile is seamless.
        std::vector<uint8_t> mirrored(map_entries);
        for (size_t s = 0; s < small_picture; ++s) {
            const size_t j = s / 128, k = s % 128;
            const uint8_t b = map[s];
            mirrored[k * 256 + j] = b;
            mirrored[k * 256 + (255 - j)] = b;
            mirrored[(255 - k) * 256 + j] = b;
            mirrored[(255 - k) * 256 + (255 - j)] = b;
        }
        map = std::move(mirrored);
    }

    // No clamp: a component outside 0..255 spills into its neighbour channel.
    uint32_t* image = new uint32_t[map_entries];
    for (size_t i = 0; i < map_entries; ++i) {
        const int32_t* c = table[map[i]];
        image[i] = static_cast<uint32_t>(
            wrap::add(wrap::add(wrap::mul(c[0], 65536), wrap::mul(c[1], 256)), c[2]));
    }
    return image;
}
