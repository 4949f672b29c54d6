// Text ".pal" palette files: three header lines or words, then 256 entries of red, green
// and blue as decimal integers separated by any white space.
#pragma once

#include <cstdint>
#include <span>

#include "display/palette.h"

// How the header is passed over. The image loaders skip three lines, each read into a
// 1000-character line buffer (so a longer line counts as more than one); the texture
// loader skips three words of at most 127 characters, so a header line with a blank in
// it shifts the entries by one word.
enum class palette_header { three_lines, three_words };

// Fills `colours` from the text. Numbers are not checked and keep the low 32 bits of what
// is written; reading stops at the first text that is not a number, and the entries not
// read are 0.
void read_palette(std::span<const uint8_t> text, palette_header header, palette_entries& colours);
