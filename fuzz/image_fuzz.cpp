// Fuzz target: the ".raw" image loaders on any bytes of any length: the grey logo
// (`load_grey`), the zoom image (`load_image`, 128 x 128 mirrored, other sizes in file
// order) and the texture (`load_texture`, 128 x 128 doubled).
#include <cstdint>
#include <memory>
#include <string>

#include "display/texture.h"
#include "display/vga.h"
#include "driver/images.h"
#include "fuzz_file.h"
#include "platform/headless.h"

namespace {

struct stage {
    vga screen;
    fuzz::memory_file palette{"image.pal"};
    fuzz::memory_file image{"image.raw"};

    stage() {
        std::string text = "fuzz\npalette\nfile\n";
        for (int i = 0; i < 256; ++i)
            text += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i / 2) + "\n";
        palette.set(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
};

stage* the_stage = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless::reset();
    static stage s;
    the_stage = &s;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stage& s = *the_stage;
    s.image.set(data, size);
    std::unique_ptr<uint32_t[]> grey(load_grey(s.image.path()));
    std::unique_ptr<uint32_t[]> picture(load_image(s.image.path(), s.palette.path()));
    std::unique_ptr<texture> tex(s.screen.load_texture(s.image.path(), s.palette.path()));
    return 0;
}
