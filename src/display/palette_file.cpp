// Text palettes: the header passed over by lines or by words, then the numbers as a run
// of "%d" scans reads them.
#include "display/palette_file.h"

#include "text_scan.h"

namespace {

// Passes over `count` lines as a 1000-character line buffer reads them: a piece ends after
// its line feed or at 999 characters.
std::span<const uint8_t> after_lines(std::span<const uint8_t> text, int count) {
    constexpr size_t piece = 999;
    for (int i = 0; i < count; ++i) {
        size_t taken = 0;
        while (taken < text.size() && taken < piece)
            if (text[taken++] == '\n') break;
        text = text.subspan(taken);
    }
    return text;
}

}  // namespace

palette_reading read_palette(std::span<const uint8_t> text, palette_header header, palette_entries& colours) {
    for (auto& c : colours) c[0] = c[1] = c[2] = 0;
    const std::span<const uint8_t> whole = text;
    if (header == palette_header::three_lines) text = after_lines(text, 3);
    text_scan::scanner scan(text, text_scan::too_large::keep_low_32_bits);
    if (header == palette_header::three_words)
        for (int i = 0; i < 3; ++i) scan.skip_word(127);
    palette_reading reading;
    reading.numbers_from = static_cast<size_t>(scan.where() - whole.data());
    for (auto& c : colours)
        for (int32_t& k : c) {
            if (!scan.number(k)) {
                reading.stopped_at = static_cast<size_t>(scan.where() - whole.data());
                return reading;
            }
            ++reading.numbers;
        }
    reading.stopped_at = static_cast<size_t>(scan.where() - whole.data());
    return reading;
}
