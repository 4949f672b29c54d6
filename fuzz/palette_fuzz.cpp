// Fuzz target: the two palette readers on any text, the zoom image's (`load_image`, three
// header lines) and the texture's (`load_texture`, three header words), each with a
// 128 x 128 picture of every index.
#include <cstdint>
#include <memory>
#include <vector>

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
        std::vector<uint8_t> picture(128 * 128);
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i ^ (i >> 7));
        image.set(picture.data(), picture.size());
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
    s.palette.set(data, size);
    std::unique_ptr<uint32_t[]> picture(load_image(s.image.path(), s.palette.path()));
    std::unique_ptr<texture> tex(s.screen.load_texture(s.image.path(), s.palette.path()));
    return 0;
}
