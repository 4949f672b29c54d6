// Fuzz target: the font reader on any bytes, then one song position's words drawn with it
// into a frame, as the scenes draw them (the input's length picks the position).
#include <cstdint>
#include <vector>

#include "effects/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint32_t> frame(320 * 200);
    read_font({data, size});
    draw_words(static_cast<uint32_t>(size % 24), frame.data());
    // Every glyph at the frame's corners and edges, where the guard against leaving the
    // frame memory has to hold.
    for (uint32_t glyph = 0; glyph < 64; ++glyph)
        for (int32_t at : {-13, -1, 0, 308, 319, 320})
            draw_glyph(at, static_cast<int32_t>(glyph * 4) - 20, glyph, frame.data(), 0xFFFFFF);
    return 0;
}
