// The font reader, glyph and word drawing, the word table and the random draws taken
// by the floating words.
#include "effects/font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/random.h"

namespace {

using frame = std::vector<uint32_t>;

// The bytes of a font file whose byte for glyph g, row r, column c is pixel(g, r, c);
// columns past the 63 glyphs hold 0xFF, which must never be read into a glyph. A file of
// `size` bytes is cut from it, or padded with 0xFF past 20480 bytes.
std::vector<uint8_t> font_bytes(const std::function<uint8_t(int, int, int)>& pixel, size_t size = 20480) {
    std::vector<uint8_t> bytes(20480, 0xFF);
    for (int r = 0; r < 20; ++r)
        for (int col = 0; col < 63 * 12; ++col) bytes[r * 1024 + col] = pixel(col / 12, r, col % 12);
    bytes.resize(size, 0xFF);
    return bytes;
}

// Every glyph pixel set at full intensity.
void load_solid_font() {
    read_font(font_bytes([](int, int, int) -> uint8_t { return 0x0F; }));
}

// Glyph g has a single pixel, at row g % 20 and column g / 20, so a drawn cell tells
// which glyph it holds.
void load_marker_font() {
    read_font(font_bytes([](int g, int r, int c) -> uint8_t { return r == g % 20 && c == g / 20 ? 0x0F : 0; }));
}

// The glyph drawn in the 12 x 20 cell at (x, y) of a marker-font frame, or -1 if empty.
int glyph_in_cell(const frame& f, int x, int y) {
    int found = -1;
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 12; ++c)
            if (f[(y + r) * 320 + x + c] != 0) found = found == -1 ? c * 20 + r : -2;
    return found;
}

uint32_t lcg_step(uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
}

TEST(Font, StoreKeepsLowFourBitsTimesSixteen) {
    // Glyph 0 row 0: 0x1F at column 0, 0x10 at column 1, 0xA3 at column 2.
    read_font(font_bytes([](int g, int r, int c) -> uint8_t {
        if (g != 0 || r != 0) return 0;
        return c == 0 ? 0x1F : c == 1 ? 0x10 : c == 2 ? 0xA3 : 0;
    }));
    frame f(64000, 0x12345678u);
    draw_glyph(100, 50, 0, f.data(), 0xFFFFFF);
    EXPECT_EQ(f[50 * 320 + 100], 0x00F0F0F0u);
    EXPECT_EQ(f[50 * 320 + 101], 0x12345678u);  // stored 0: left alone
    EXPECT_EQ(f[50 * 320 + 102], 0x00303030u);
    draw_glyph(100, 60, 0, f.data(), 0xFF00FF);
    EXPECT_EQ(f[60 * 320 + 100], 0x00F000F0u);
}

TEST(Font, ShortOrLongFileReadsWhatItHolds) {
    // A file of the given size: the rows it holds in full, then what a cut row keeps.
    struct file_size {
        size_t bytes;
        int whole_rows;
    } sizes[] = {{0, 0}, {1, 0}, {10 * 1024, 10}, {10 * 1024 + 6, 10}, {20480, 20}, {40000, 20}};
    for (const file_size& size : sizes) {
        read_font(font_bytes([](int, int, int) -> uint8_t { return 0x0F; }, size.bytes));
        frame f(64000, 0);
        draw_glyph(0, 0, 0, f.data(), 0xFFFFFF);
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 12; ++c) {
                const bool held = r < size.whole_rows || static_cast<size_t>(r * 1024 + c) < size.bytes;
                ASSERT_EQ(f[r * 320 + c], held ? 0x00F0F0F0u : 0u) << size.bytes << ": " << r << "," << c;
            }
    }
}

TEST(Font, GlyphsFromSixtyThreeOnDrawNothing) {
    load_solid_font();
    frame f(64000, 0);
    for (uint32_t g : {63u, 64u, 200u, 255u, 0xFFFFFFFFu}) draw_glyph(100, 100, g, f.data(), 0xFFFFFF);
    EXPECT_EQ(f, frame(64000, 0));
    draw_glyph(100, 100, 62, f.data(), 0xFFFFFF);
    EXPECT_EQ(f[100 * 320 + 100], 0x00F0F0F0u);
}

TEST(Font, CharacterMapping) {
    load_marker_font();
    struct mapping {
        char ch;
        int glyph;  // -1: no glyph
    } cases[] = {
        {'a', 0},   {'A', 0},   {'z', 25},  {'Z', 25},  {'[', 26},  {'`', 31},
        {'{', 58},  {'~', 61},  {'\x7F', 62}, {' ', -1}, {'0', -1}, {'@', -1},
        {'\xC4', -1}, {'\xFF', -1},
    };
    for (const mapping& m : cases) {
        frame f(64000, 0);
        const char text[2] = {m.ch, 0};
        draw_word(106, 30, text, f.data(), 0xFFFFFF);  // one cell at x 100
        EXPECT_EQ(glyph_in_cell(f, 100, 30), m.glyph) << "code " << int(static_cast<unsigned char>(m.ch));
        frame cell_only = f;
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 12; ++c) cell_only[(30 + r) * 320 + 100 + c] = 0;
        EXPECT_EQ(cell_only, frame(64000, 0)) << "drawn outside its cell";
    }
}

TEST(Font, WordCellsAndBlankGap) {
    load_solid_font();
    frame f(64000, 0);
    draw_word(94, 50, "ihana juhlamme", f.data(), 0xFFFFFF);
    // 14 cells from x 10; the sixth (the blank) is x 70..81.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool in_word = y >= 50 && y < 70 && x >= 10 && x < 10 + 14 * 12;
            const bool in_gap = x >= 70 && x < 82;
            ASSERT_EQ(f[y * 320 + x], in_word && !in_gap ? 0x00F0F0F0u : 0u) << x << "," << y;
        }
    }

    load_marker_font();
    frame g(64000, 0);
    draw_word(94, 50, "ihana juhlamme", g.data(), 0xFFFFFF);
    const char* text = "ihana juhlamme";
    for (int i = 0; i < 14; ++i) {
        const int expected = text[i] == ' ' ? -1 : text[i] - 'a';
        EXPECT_EQ(glyph_in_cell(g, 10 + 12 * i, 50), expected) << i;
    }
}

TEST(Font, GlyphNeverWritesPastTheFrame) {
    load_solid_font();
    // Exactly 64000 words, so the address checker sees any write past either end.
    frame f(64000, 0);
    draw_glyph(300, 190, 0, f.data(), 0xFFFFFF);   // rows 190..209: 190..199 are drawn
    draw_glyph(0, -5, 0, f.data(), 0xFFFFFF);      // rows -5..14: 0..14 are drawn
    draw_glyph(-2147483647, 2147483647, 0, f.data(), 0xFFFFFF);
    EXPECT_EQ(f[199 * 320 + 311], 0x00F0F0F0u);
    EXPECT_EQ(f[14 * 320], 0x00F0F0F0u);
    EXPECT_EQ(f[15 * 320], 0u);
    int lit = 0;
    for (uint32_t p : f) lit += p != 0;
    EXPECT_EQ(lit, 10 * 12 + 15 * 12);
}

TEST(Words, TableTexts) {
    const char* chosen[] = {"kuha", "silli", "kampela", "ahvenkeitto", "hauki", "verkkoja"};
    for (int k = 2; k <= 7; ++k) EXPECT_STREQ(words[k].text, chosen[k - 2]);
    const char* late[] = {"kuoreet", "sarki", "iso kalaverkko", "katiska", "uisti", "oja", "suo", "kai"};
    for (int k = 36; k <= 43; ++k) EXPECT_STREQ(words[k].text, late[k - 36]);
    for (int k = 8; k <= 11; ++k) {
        EXPECT_STREQ(words[k].text, "kuvakalastamo");
        EXPECT_EQ(words[k].x, 160);
        EXPECT_EQ(words[k].y, 90);
    }
    EXPECT_STREQ(words[0].text, "");
    EXPECT_STREQ(words[1].text, "");
}

TEST(Words, EveryWordWithEveryJitterStaysInsideTheFrame) {
    for (int k = 0; k < word_count; ++k) {
        const int n = static_cast<int>(std::strlen(words[k].text));
        if (n == 0) continue;
        for (int dy = -7; dy <= 7; ++dy) {
            for (int dx = -7; dx <= 7; ++dx) {
                const int left = words[k].x + dx - 6 * n;
                const int right = words[k].x + dx + 6 * n - 1;
                const int top = words[k].y + dy;
                EXPECT_GE(left, 0) << words[k].text;
                EXPECT_LE(right, 319) << words[k].text;
                EXPECT_GE(top, 0) << words[k].text;
                EXPECT_LE(top + 19, 199) << words[k].text;
            }
        }
    }
}

TEST(Words, EachPositionTakesFourDrawsAndJittersBothWords) {
    load_marker_font();
    for (uint32_t p : {0u, 1u, 4u, 5u, 6u, 19u, 21u}) {
        uint32_t state = random_state();
        frame expected(64000, 0);
        for (uint32_t k = 2 * p; k <= 2 * p + 1; ++k) {
            const int32_t r1 = static_cast<int32_t>(lcg_step(state));
            const int32_t r2 = static_cast<int32_t>(lcg_step(state));
            draw_word(words[k].x + r2 % 15 - 7, words[k].y + r1 % 15 - 7, words[k].text,
                      expected.data(), 0xFFFFFF);
        }
        frame f(64000, 0);
        draw_words(p, f.data());
        EXPECT_EQ(random_state(), state) << "position " << p;
        EXPECT_EQ(f, expected) << "position " << p;
        if (p == 0) {
            EXPECT_EQ(f, frame(64000, 0));
        }
    }
}

TEST(Words, TitleDrawnTwiceWithSeparateJitters) {
    load_solid_font();
    // Look for a frame in which the two copies land apart, then check both are there.
    for (int attempt = 0; attempt < 50; ++attempt) {
        uint32_t state = random_state();
        const int32_t y1 = 90 + static_cast<int32_t>(lcg_step(state)) % 15 - 7;
        const int32_t x1 = 160 + static_cast<int32_t>(lcg_step(state)) % 15 - 7;
        const int32_t y2 = 90 + static_cast<int32_t>(lcg_step(state)) % 15 - 7;
        const int32_t x2 = 160 + static_cast<int32_t>(lcg_step(state)) % 15 - 7;
        frame f(64000, 0);
        draw_words(4, f.data());
        if (x1 == x2 && y1 == y2) continue;
        // The top-left pixel of each copy's first cell is lit.
        EXPECT_EQ(f[y1 * 320 + x1 - 78], 0x00F0F0F0u);
        EXPECT_EQ(f[y2 * 320 + x2 - 78], 0x00F0F0F0u);
        return;
    }
    FAIL() << "the two copies never separated";
}

// The range a frame's words report holds every word they lit, and drawing with the range
// takes the same draws and lights the same pixels as drawing without it.
TEST(Words, TouchedRangeCoversEveryLitWord) {
    load_solid_font();
    for (uint32_t p = 0; p <= 23; ++p) {
        for (int round = 0; round < 20; ++round) {
            random_reset();
            for (int k = 0; k < round * 7; ++k) random_next();
            frame expected(64000, 0);
            draw_words(p, expected.data());
            const uint32_t after = random_state();
            random_reset();
            for (int k = 0; k < round * 7; ++k) random_next();
            frame f(64000, 0);
            word_range touched;
            draw_words(p, f.data(), touched);
            ASSERT_EQ(random_state(), after);
            ASSERT_EQ(f, expected) << "position " << p;
            for (int i = 0; i < 64000; ++i) {
                if (f[i] != 0) {
                    ASSERT_TRUE(i >= touched.first && i < touched.end) << p << " word " << i;
                }
            }
            if (p == 0 || p > 21) {
                EXPECT_LE(touched.end, touched.first) << p;
            }
        }
    }
}

TEST(Words, PastTheTableNothingAndNoDraws) {
    load_solid_font();
    for (uint32_t p : {22u, 23u, 1000u, 0xFFFFFFFFu}) {
        const uint32_t before = random_state();
        frame f(64000, 0);
        draw_words(p, f.data());
        EXPECT_EQ(random_state(), before) << p;
        EXPECT_EQ(f, frame(64000, 0)) << p;
    }
}

std::vector<uint8_t> text_bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Words, FileOfTheShowsOwnWordsGivesTheTableBack) {
    std::vector<std::string> warnings;
    read_words(text_bytes(words_file_text(default_words)), warnings);
    EXPECT_TRUE(warnings.empty());
    for (int k = 0; k < word_count; ++k) {
        EXPECT_STREQ(words[k].text, default_words[k].text) << k;
        EXPECT_EQ(words[k].x, default_words[k].x) << k;
        EXPECT_EQ(words[k].y, default_words[k].y) << k;
    }
    words_reset();
}

TEST(Words, FileEntriesAndWhatIsWrongWithThem) {
    std::string file = "# my words\r\n\n0 0\r\n0 0\n100 10 my own words\r\n";
    // Entry 3 on: what does not fit is left empty, and said.
    file += "20 100 much too long for the frame\n";        // 3: leaves the frame at the left
    file += "160 5 top\n";                                 // 4: shakes off the top
    file += "160 174 low\n";                               // 5: shakes off the bottom (174 + 26 > 199)
    file += "160 173 lowest\n";                            // 6: fits
    file += "x y nothing\n";                               // 7: not an entry
    file += "160 90 abcdefghijklmnopqrstuvwxyz\n";          // 8: 26 characters
    file += "160 90 abcdefghijklmnopqrstuvwxy\n";           // 9: 25 fit
    for (int k = 10; k < word_count; ++k) file += "50 50 a\n";
    file += "50 50 one too many\n";
    std::vector<std::string> warnings;
    read_words(text_bytes(file), warnings);
    EXPECT_STREQ(words[0].text, "");
    EXPECT_STREQ(words[2].text, "my own words");
    EXPECT_EQ(words[2].x, 100);
    EXPECT_EQ(words[2].y, 10);
    for (int k : {3, 4, 5, 7, 8}) EXPECT_STREQ(words[k].text, "") << k;
    EXPECT_STREQ(words[6].text, "lowest");
    EXPECT_STREQ(words[9].text, "abcdefghijklmnopqrstuvwxy");
    EXPECT_STREQ(words[43].text, "a");
    ASSERT_EQ(warnings.size(), 6u);
    EXPECT_NE(warnings[0].find("line 6 (entry 3)"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[3].find("not \"X Y TEXT\""), std::string::npos) << warnings[3];
    EXPECT_NE(warnings[4].find("longer than 25"), std::string::npos) << warnings[4];
    EXPECT_NE(warnings[5].find("44 entries"), std::string::npos) << warnings[5];

    // A short file: the entries it does not reach are empty; drawing them takes the draws
    // of the table all the same.
    read_words(text_bytes("0 0\n0 0\n160 90 hi\n"), warnings);
    EXPECT_STREQ(words[2].text, "hi");
    EXPECT_STREQ(words[3].text, "");
    EXPECT_STREQ(words[43].text, "");
    words_reset();
    EXPECT_STREQ(words[2].text, "kuha");
}

}  // namespace
