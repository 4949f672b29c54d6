// Fuzz target: the two palette readers on any text, the zoom image's (`palette_image`,
// three header lines) and the texture's (`make_texture`, three header words), each with a
// 128 x 128 picture of every index; and the notes on the text for both readers.
#include <cstdint>
#include <memory>
#include <vector>

#include "display/texture.h"
#include "driver/data_check.h"
#include "driver/images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> picture = [] {
        std::vector<uint8_t> p(128 * 128);
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i ^ (i >> 7));
        return p;
    }();
    const std::span<const uint8_t> text(data, size);
    std::unique_ptr<uint32_t[]> image(palette_image(picture, text));
    std::unique_ptr<texture> tex(make_texture(picture, text));
    palette_note(text, palette_header::three_lines);
    palette_note(text, palette_header::three_words);
    return 0;
}
