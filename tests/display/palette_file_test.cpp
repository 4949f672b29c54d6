// Text palettes, as the image loaders (three header lines) and the texture loader (three
// header words) read them from the same bytes.
#include "display/palette_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Checks how a text palette is skipped past its header and parsed into 256 colours, under both
// header rules. A helper runs the parser over a string and returns the leading entries for
// comparison, having itself checked that the remaining ones are zero. The table test sends the
// same text through both rules, and a second test feeds more lines than the palette has entries.
struct entry {
    int32_t r, g, b;
    bool operator==(const entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of the type it prints.
void PrintTo(const entry& e, std::ostream* os) { *os << "(" << e.r << ", " << e.g << ", " << e.b << ")"; }

// The first entries read, and that every later one is (0, 0, 0).
std::vector<entry> read(const std::string& text, palette_header header, size_t shown) {
    palette_entries colours;
    // 99 is neither zero nor an expected component in the table, so an entry the reader left unset
    // fails the comparison.
    for (auto& c : colours) c[0] = c[1] = c[2] = 99;   // all are set, read or not
    // The length comes from the string, so a zero byte inside the text reaches the reader instead
    // of ending it.
    read_palette({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, header, colours);
    std::vector<entry> first;
    for (size_t i = 0; i < 256; ++i) {
        const entry e{colours[i][0], colours[i][1], colours[i][2]};
        if (i < shown) first.push_back(e);
        else EXPECT_EQ(e, (entry{0, 0, 0})) << "entry " << i << " of " << text.substr(0, 40);
    }
    return first;
}

TEST(PaletteFile, BothHeaderRulesOnTheSameText) {
    struct palette_case {
        const char* what;
        std::string text;
        // The length of each list tells the helper how many entries to return; entries after those
        // must be zero. With "JASC PAL" the word rule skips JASC, PAL and 0100, so 256 becomes the
        // first red.
        std::vector<entry> by_lines, by_words;
    } cases[] = {
        {"one word a header line", "a\nb\nc\n1 2 3\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}}, {{1, 2, 3}, {4, 5, 6}}},
        {"a blank in a header line shifts the words", "JASC PAL\n0100\n256\n1 2 3\n4 5 6\n",
         {{1, 2, 3}, {4, 5, 6}}, {{256, 1, 2}, {3, 4, 5}, {6, 0, 0}}},
        {"a number in the header", "a b\nc\nd\n7 8 9\n", {{7, 8, 9}}, {{0, 0, 0}}},
        {"any white space, CR LF line ends", "a\r\nb\r\nc\r\n1\t2  3\r\n\r\n4\v5\f6", {{1, 2, 3}, {4, 5, 6}},
         {{1, 2, 3}, {4, 5, 6}}},
        {"components unchecked, past 32 bits the low bits",
         "a\nb\nc\n-1 256 4294967297\n+5 -0 2147483648\n99999999999999999999 0 0\n",
         {{-1, 256, 1}, {5, 0, INT32_MIN}, {1661992959, 0, 0}}, {{-1, 256, 1}, {5, 0, INT32_MIN}, {1661992959, 0, 0}}},
        {"reading stops at the first word that is not a number", "a\nb\nc\n1 2 3\n4 five 6\n7 8 9\n",
         {{1, 2, 3}, {4, 0, 0}, {0, 0, 0}}, {{1, 2, 3}, {4, 0, 0}, {0, 0, 0}}},
        {"a zero byte stops it too", std::string("a\nb\nc\n1 2\0 3\n4 5 6\n", 19), {{1, 2, 0}, {0, 0, 0}},
         {{1, 2, 0}, {0, 0, 0}}},
        {"fewer than three header lines", "1 1 1\n2 2 2\n", {{0, 0, 0}}, {{2, 2, 2}}},
        {"empty", "", {{0, 0, 0}}, {{0, 0, 0}}},
        // A line buffer of 1000 characters takes a longer line as two; a word of more than
        // 127 characters is taken as two words.
        {"a header line of 1200 characters", std::string(1200, 'h') + "\nb\n9 9 9\n1 2 3\n",
         {{9, 9, 9}, {1, 2, 3}}, {{0, 0, 0}}},
        {"a header word of 200 characters", std::string(200, 'h') + "\nb\n9 9 9\n1 2 3\n",
         {{1, 2, 3}}, {{9, 9, 9}, {1, 2, 3}}},
        {"a header line of 998 characters and its line end", std::string(998, 'h') + "\nb\nc\n1 2 3\n",
         {{1, 2, 3}}, {{0, 0, 0}}},
        {"a header line of 999 characters and its line end", std::string(999, 'h') + "\nb\nc\n1 2 3\n",
         {{0, 0, 0}}, {{0, 0, 0}}},
    };
    // Long header cases, traced: 1200 characters are taken as 999 and 201, so "b" is the third
    // line and 9 9 9 the first entry. With 999 characters the line end alone counts as the second
    // line, "b" as the third, and "c" then stops the numbers.
    for (const palette_case& c : cases) {
        EXPECT_EQ(read(c.text, palette_header::three_lines, c.by_lines.size()), c.by_lines) << c.what;
        EXPECT_EQ(read(c.text, palette_header::three_words, c.by_words.size()), c.by_words) << c.what;
    }
}

TEST(PaletteFile, EntriesPast256AreNotRead) {
    std::string text = "a\nb\nc\n";
    for (int i = 0; i < 400; ++i) text += std::to_string(i) + " " + std::to_string(i + 1) + " 7\n";
    for (palette_header header : {palette_header::three_lines, palette_header::three_words}) {
        palette_entries colours;
        read_palette({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, header, colours);
        EXPECT_EQ(colours[0][1], 1);
        EXPECT_EQ(colours[255][0], 255);
        EXPECT_EQ(colours[255][2], 7);
    }
}

}  // namespace
