// The glyph store, the font loader and the floating words: the word table of every song
// position and the per-frame jitter taken from the program-wide random generator.
#include "effects/font.h"

#include <cstdio>

#include <algorithm>
#include <cstring>
#include <vector>

#include "arith.h"
#include "display/random.h"
#include "frame.h"

namespace {

constexpr int glyph_count = 63;
constexpr int glyph_width = 12;
constexpr int glyph_height = 20;
constexpr int glyph_bytes = glyph_width * glyph_height;  // 240

// "font.raw": 20 rows of 1024 bytes, glyph g in columns 12g .. 12g + 11.
constexpr int font_row_bytes = 1024;
constexpr int font_file_bytes = font_row_bytes * glyph_height;  // 20480
constexpr int font_work_bytes = 32768;

// Final 8-bit intensities (0..240 in steps of 16), glyph g, row r, column c at
// g * 240 + r * 12 + c. Filled by read_font, kept for the whole run.
uint8_t glyph_store[glyph_count * glyph_bytes];

// Glyph index of a character: its upper-case code minus 65, modulo 256. Only a..z are
// folded to upper case; every index of 63 or more has no glyph.
uint32_t glyph_of(char ch) {
    uint32_t code = static_cast<unsigned char>(ch);
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    return (code - 65u) & 0xFFu;
}

}  // namespace

const word_entry default_words[word_count] = {
    {"", 0, 0},
    {"", 0, 0},
    {"kuha", 100, 10},
    {"silli", 220, 152},
    {"kampela", 228, 13},
    {"ahvenkeitto", 82, 132},
    {"hauki", 71, 44},
    {"verkkoja", 177, 155},
    {"kuvakalastamo", 160, 90},
    {"kuvakalastamo", 160, 90},
    {"kuvakalastamo", 160, 90},
    {"kuvakalastamo", 160, 90},
    {"vappu", 169, 44},
    {"ihana juhlamme", 94, 140},
    {"omenat", 92, 66},
    {"meidan ystavamme", 196, 112},
    {"vappujuoma", 81, 72},
    {"teollinen", 166, 144},
    {"porvarin juomassa", 155, 41},
    {"tyolaisen veri", 126, 147},
    {"tyolaisten", 100, 44},
    {"tilaisuus", 172, 162},
    {"herrat", 66, 166},
    {"humalassa", 211, 62},
    {"uusi maailma", 122, 132},
    {"alkaa nyt", 199, 32},
    {"salaliitto", 108, 72},
    {"vallankumous", 162, 124},
    {"tuhkapia", 73, 63},
    {"nuorten juhla", 182, 143},
    {"multimeedia", 162, 77},
    {"vallankumous", 92, 102},
    {"elama", 58, 130},
    {"daatta", 200, 29},
    {"demosgene", 172, 162},
    {"isin nalle", 76, 32},
    {"kuoreet", 100, 52},
    {"sarki", 200, 142},
    {"iso kalaverkko", 160, 122},
    {"katiska", 77, 63},
    {"uisti", 200, 143},
    {"oja", 52, 111},
    {"suo", 232, 36},
    {"kai", 63, 55},
};

word_entry words[word_count] = {};

namespace {

// The texts of a table read from a file; `words` points into them.
std::string read_texts[word_count];

// The table starts as the show's own.
const bool words_set = [] {
    words_reset();
    return true;
}();

// Whether an entry stays inside the frame whatever its jitter (-7..+7 on each axis):
// its cells x - 6n .. x + 6n - 1 and rows y .. y + 19.
bool fits(int64_t x, int64_t y, size_t n) {
    const int64_t half = 6 * static_cast<int64_t>(n);
    return x - half - 7 >= 0 && x + half - 1 + 7 <= 319 && y - 7 >= 0 && y + 19 + 7 <= 199;
}

}  // namespace

void words_reset() {
    (void)words_set;
    for (int k = 0; k < word_count; ++k) words[k] = default_words[k];
}

void read_words(std::span<const uint8_t> file_bytes, std::vector<std::string>& warnings) {
    const std::string text(file_bytes.begin(), file_bytes.end());
    int entry = 0;
    size_t at = 0;
    int line_number = 0;
    std::string texts[word_count];
    word_entry table[word_count];
    for (int k = 0; k < word_count; ++k) table[k] = {"", 0, 0};
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        const std::string where = "line " + std::to_string(line_number);
        if (entry == word_count) {
            warnings.push_back(where + ": the table has " + std::to_string(word_count) + " entries; the rest is not used");
            break;
        }
        const int k = entry++;
        long x = 0, y = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "%ld %ld%n", &x, &y, &used) != 2) {
            warnings.push_back(where + " (entry " + std::to_string(k) + "): not \"X Y TEXT\"; the entry is left empty");
            continue;
        }
        std::string words_text = line.substr(static_cast<size_t>(used));
        if (!words_text.empty() && (words_text[0] == ' ' || words_text[0] == '\t')) words_text.erase(0, 1);
        if (words_text.size() > static_cast<size_t>(word_longest)) {
            warnings.push_back(where + " (entry " + std::to_string(k) + "): \"" + words_text + "\" is longer than " +
                               std::to_string(word_longest) + " characters; the entry is left empty");
            continue;
        }
        if (!words_text.empty() && !fits(x, y, words_text.size())) {
            warnings.push_back(where + " (entry " + std::to_string(k) + "): \"" + words_text + "\" at " +
                               std::to_string(x) + ", " + std::to_string(y) +
                               " would leave the frame as it shakes (7 pixels each way); the entry is left empty");
            continue;
        }
        texts[k] = words_text;
        table[k].x = static_cast<int32_t>(x);
        table[k].y = static_cast<int32_t>(y);
    }
    for (int k = 0; k < word_count; ++k) {
        read_texts[k] = std::move(texts[k]);
        words[k] = {read_texts[k].c_str(), table[k].x, table[k].y};
    }
}

std::string words_file_text(const word_entry* table) {
    std::string s =
        "# The floating words: one entry a line, in table order, \"X Y TEXT\": X the word's\n"
        "# centre, Y its top row (the word shakes 7 pixels each way), TEXT to the end of the\n"
        "# line (lower case letters and blanks; empty for no word). Entries 2p and 2p + 1 are\n"
        "# shown while the song is at order position p (0..21).\n";
    for (int k = 0; k < word_count; ++k) {
        s += std::to_string(table[k].x) + " " + std::to_string(table[k].y);
        if (*table[k].text) s += std::string(" ") + table[k].text;
        s += "\n";
    }
    return s;
}

void read_font(std::span<const uint8_t> file_bytes) {
    // A short file is not an error: the bytes it does not hold stay 0 (no pixel).
    std::vector<uint8_t> work(font_work_bytes, 0);
    std::copy_n(file_bytes.begin(), std::min(file_bytes.size(), size_t{font_file_bytes}), work.begin());

    for (int g = 0; g < glyph_count; ++g) {
        for (int c = 0; c < glyph_width; ++c) {
            for (int r = 0; r < glyph_height; ++r) {
                uint8_t file_byte = work[r * font_row_bytes + glyph_width * g + c];
                // Only the low four bits count: intensity 0..15 becomes 0..240.
                glyph_store[g * glyph_bytes + r * glyph_width + c] =
                    static_cast<uint8_t>(file_byte * 16);
            }
        }
    }
}

void font_reset() { std::memset(glyph_store, 0, sizeof glyph_store); }

namespace {

// Widens `touched` to the words [from, to) cut to the frame.
void cover(word_range* touched, int64_t from, int64_t to) {
    if (touched == nullptr) return;
    if (from < 0) from = 0;
    if (to > frame_words) to = frame_words;
    if (from >= to) return;
    if (touched->end <= touched->first) {
        touched->first = static_cast<int32_t>(from);
        touched->end = static_cast<int32_t>(to);
        return;
    }
    if (from < touched->first) touched->first = static_cast<int32_t>(from);
    if (to > touched->end) touched->end = static_cast<int32_t>(to);
}

void glyph_into(int32_t x, int32_t y, uint32_t glyph, uint32_t* buffer, uint32_t mask, word_range* touched) {
    if (glyph >= glyph_count) return;
    // Every word the glyph may write lies between its first row's first cell and its
    // last row's last cell.
    const int64_t top = static_cast<int64_t>(y) * frame_width + x;
    cover(touched, top, top + (glyph_height - 1) * frame_width + glyph_width);
    const uint8_t* src = glyph_store + glyph * glyph_bytes;
    // Callers keep glyphs inside the frame (every word of the table does, jitter included),
    // so there is no clipping. Only as a guard for the frame memory, pixels whose word
    // index would fall outside 0..63999 are skipped; a row wholly inside takes the plain
    // path. The index is taken in 64 bits so that no coordinate can wrap into the frame.
    for (int r = 0; r < glyph_height; ++r, src += glyph_width) {
        int64_t row = (static_cast<int64_t>(y) + r) * frame_width + x;
        if (row >= 0 && row + glyph_width <= frame_words) {
            uint32_t* dst = buffer + row;
            for (int c = 0; c < glyph_width; ++c) {
                uint32_t v = src[c];
                if (v != 0) dst[c] = (v * 0x010101u) & mask;
            }
        } else {
            for (int c = 0; c < glyph_width; ++c) {
                uint32_t v = src[c];
                int64_t at = row + c;
                if (v != 0 && at >= 0 && at < frame_words) buffer[at] = (v * 0x010101u) & mask;
            }
        }
    }
}

void word_into(int32_t x, int32_t y, const char* text, uint32_t* buffer, uint32_t mask, word_range* touched) {
    int32_t n = static_cast<int32_t>(std::strlen(text));
    // The word occupies the cells x - 6n .. x + 6n - 1; characters without a glyph keep
    // their 12-pixel cell.
    int32_t cell = wrap::sub(x, wrap::mul(6, n));
    for (int32_t i = 0; i < n; ++i) {
        glyph_into(cell, y, glyph_of(text[i]), buffer, mask, touched);
        cell = wrap::add(cell, glyph_width);
    }
}

// Four draws per frame for every position in the table, empty words included: y's
// jitter first, then x's, for each of the two entries in turn.
word_plan plan_for(uint32_t position) {
    word_plan plan;
    plan.position = position;
    if (position > 21) return plan;
    plan.drawn = true;
    for (int e = 0; e < 2; ++e) {
        const word_entry& w = words[2 * position + static_cast<uint32_t>(e)];
        int32_t r1 = random_next();
        int32_t r2 = random_next();
        plan.y[e] = w.y + r1 % 15 - 7;
        plan.x[e] = w.x + r2 % 15 - 7;
    }
    return plan;
}

void planned_into(const word_plan& plan, uint32_t* buffer, word_range* touched) {
    if (!plan.drawn || plan.position > 21) return;
    for (int e = 0; e < 2; ++e)
        word_into(plan.x[e], plan.y[e], words[2 * plan.position + static_cast<uint32_t>(e)].text, buffer, 0xFFFFFF,
                  touched);
}

void words_into(uint32_t position, uint32_t* buffer, word_range* touched) {
    planned_into(plan_for(position), buffer, touched);
}

}  // namespace

void draw_glyph(int32_t x, int32_t y, uint32_t glyph, uint32_t* buffer, uint32_t mask) {
    glyph_into(x, y, glyph, buffer, mask, nullptr);
}

void draw_word(int32_t x, int32_t y, const char* text, uint32_t* buffer, uint32_t mask) {
    word_into(x, y, text, buffer, mask, nullptr);
}

void draw_words(uint32_t position, uint32_t* buffer) { words_into(position, buffer, nullptr); }

void draw_words(uint32_t position, uint32_t* buffer, word_range& touched) {
    words_into(position, buffer, &touched);
}

word_plan plan_words(uint32_t position) { return plan_for(position); }

void draw_planned_words(const word_plan& plan, uint32_t* buffer, word_range& touched) {
    planned_into(plan, buffer, &touched);
}
