// "font.raw": 63 glyphs of 12 x 20 pixels side by side in a 1024 x 20 bitmap, the pixel's
// intensity 0..15 in the low four bits. Glyph g is the character with code g + 65 (the
// capitals, then [ \ ] ^ _ `, and { | } ~ at 58..62); glyphs 32..57 stay empty because no
// character reaches them. The letters are pen strokes, anti-aliased by distance.
#include <algorithm>
#include <cmath>

#include "data.h"
#include "strokes.h"

namespace mk {

std::vector<uint8_t> make_font() {
    constexpr int width = 1024, height = 20, cell = 12;
    constexpr double pen = 1.05;      // stroke half-width in pixels
    constexpr double left = 2.0;      // stroke box 8 units -> columns 2..10 of the cell
    constexpr double top = 3.5;       // stroke box 12 units -> rows 3.5..16.7
    constexpr double sx = 1.0, sy = 1.1;
    std::vector<uint8_t> out(width * height, 0);
    for (int g = 0; g < 63; ++g) {
        if (g >= 32 && g < 58) continue;
        const auto& s = strokes_of(static_cast<char>(g + 65));
        if (s.empty()) continue;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < cell; ++c) {
                double d = stroke_distance(s, c + 0.5, r + 0.5, left, top, sx, sy);
                double cover = std::clamp(pen + 0.5 - d, 0.0, 1.0);
                out[r * width + cell * g + c] = static_cast<uint8_t>(std::lround(cover * 15.0));
            }
    }
    return out;
}

}  // namespace mk
