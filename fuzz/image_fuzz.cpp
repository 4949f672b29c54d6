// Fuzz target: the ".raw" image readers on any bytes of any length: the grey logo
// (`grey_image`), the zoom image (`palette_image`, 128 x 128 mirrored, other sizes in file
// order) and the texture (`make_texture`, 128 x 128 doubled).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "display/texture.h"
#include "driver/images.h"

namespace {

std::string palette_text() {
    std::string text = "fuzz\npalette\nfile\n";
    for (int i = 0; i < 256; ++i)
        text += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i / 2) + "\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string text = palette_text();
    const std::span<const uint8_t> palette(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const std::span<const uint8_t> raw(data, size);
    std::unique_ptr<uint32_t[]> grey(grey_image(raw));
    std::unique_ptr<uint32_t[]> picture(palette_image(raw, palette));
    // The texture loader reads at most one 256 x 256 image.
    std::unique_ptr<texture> tex(make_texture(raw.first(std::min<size_t>(size, 65536)), palette));
    return 0;
}
