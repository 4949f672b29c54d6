// Text ".pal" palette files: three header lines or words, then 256 entries of red, green
// and blue as decimal integers separated by any white space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "display/palette.h"

// How the header is passed over. The image loaders skip three lines, each read into a
// 1000-character line buffer (so a longer line counts as more than one); the texture
// loader skips three words of at most 127 characters, so a header line with a blank in
// it shifts the entries by one word.
enum class palette_header { three_lines, three_words };

// How far a palette's text was read: where the header ends and the numbers begin, how
// many numbers were read (768 for a whole palette) and where they stopped (offsets into
// the text; the text's size when it ran out).
struct palette_reading {
    size_t numbers_from = 0;
    int numbers = 0;
    size_t stopped_at = 0;
};

// Fills `colours` from the text. Numbers are not checked and keep the low 32 bits of what
// is written; reading stops at the first text that is not a number, and the entries not
// read are 0.
palette_reading read_palette(std::span<const uint8_t> text, palette_header header, palette_entries& colours);
