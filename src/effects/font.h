// The bitmap font ("font.raw": 63 glyphs of 12 x 20) and the floating words: two per song
// position, each jittered by the program-wide random generator every frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct word_entry {
    const char* text;
    int32_t x;   // horizontal centre
    int32_t y;   // top row
};

constexpr int word_count = 44;
// The table the words are drawn from: the show's own words unless read_words changed it.
extern word_entry words[word_count];
// The show's own words.
extern const word_entry default_words[word_count];

// The longest text of an entry: 26 cells of 12 pixels, with the jitter, fill the frame.
constexpr int word_longest = 25;

// Reads a word table ("words.txt": one entry a line, in table order, "X Y TEXT", TEXT
// running to the line's end and possibly empty; blank lines and lines starting with '#'
// are skipped) into `words`. Entries the file does not reach are empty. An entry that
// would leave the frame with its jitter, or a line that is not an entry, is left empty
// and named in `warnings`, one line each; so are lines past the table's 44.
void read_words(std::span<const uint8_t> file_bytes, std::vector<std::string>& warnings);
// The show's own words again.
void words_reset();
// The text of a "words.txt" that gives `table` back through read_words.
std::string words_file_text(const word_entry* table);

// Fills the glyph store from the bytes of "font.raw" (20 rows of 1024 bytes, glyph g in
// columns 12g .. 12g + 11, the low four bits of a byte its intensity). What a short file
// does not hold draws nothing; bytes past its 20480 are not used.
void read_font(std::span<const uint8_t> file_bytes);
// Every glyph blank again, as before the first read_font.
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

// draw_words in two steps, for frames drawn away from the flow that decides them: the
// frame's draws from the generator (none past position 21) and where they put the two
// words, then the drawing itself, which touches no program-wide state.
struct word_plan {
    uint32_t position = 0;
    bool drawn = false;   // false: a position without words, which took no draws
    int32_t x[2] = {0, 0};
    int32_t y[2] = {0, 0};
};
word_plan plan_words(uint32_t position);
void draw_planned_words(const word_plan& plan, uint32_t* buffer, word_range& touched);
