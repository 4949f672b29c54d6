// The bitmap font ("font.raw": 63 glyphs of 12 x 20) and the floating words: two per song
// position, each jittered by the program-wide random generator every frame.
#pragma once

#include <cstdint>

struct word_entry {
    const char* text;
    int32_t x;   // horizontal centre
    int32_t y;   // top row
};

constexpr int word_count = 44;
extern const word_entry words[word_count];

void load_font(const char* name);
// Every glyph blank again, as before the first load_font.
void font_reset();
void draw_glyph(int32_t x, int32_t y, uint32_t glyph, uint32_t* buffer, uint32_t mask);
void draw_word(int32_t x, int32_t y, const char* text, uint32_t* buffer, uint32_t mask);
void draw_words(uint32_t position, uint32_t* buffer);

// Frame words first .. end - 1; empty when end <= first.
struct word_range {
    int32_t first = 0;
    int32_t end = 0;
};
// draw_words, widening `touched` to cover every frame word it writes (callers that clear
// only what was drawn start from an empty range).
void draw_words(uint32_t position, uint32_t* buffer, word_range& touched);
