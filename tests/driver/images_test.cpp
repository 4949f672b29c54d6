// The grey and palette image readers on bytes: channel layout, the palette's header lines,
// the mirrored 128 x 128 tile and pictures of other sizes.
#include "driver/images.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

bytes bytes_of(const std::string& text) { return bytes(text.begin(), text.end()); }

// A palette in the usual layout with entry i = (i, 255 - i, i / 2), except where changed.
std::string palette_text(const std::vector<std::pair<int, std::string>>& changes = {},
                         const std::string& header = "JASC-PAL\n0100\n256\n") {
    // Each change replaces the whole text of its entry's line, so a replacement may hold too few
    // numbers, signs or words. Entries keep their place in the list, because one line is written
    // for each i.
    std::string text = header;
    for (int i = 0; i < 256; ++i) {
        std::string entry = std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i / 2);
        for (const auto& [at, replacement] : changes)
            if (at == i) entry = replacement;
        text += entry + "\n";
    }
    return text;
}

// The colour that palette_text gives entry i, packed as red, green, blue from bit 16 down:
// usual(3) is 0x0003FC01, from 3, 252 and 1. It must stay in step with the formula there, and i
// must lie in 0..255 or 255 - i goes negative.
uint32_t usual(int i) { return static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>(255 - i) << 8 | (i / 2); }

using image = std::unique_ptr<uint32_t[]>;

TEST(LoadGrey, ByteInAllThreeChannels) {
    std::vector<uint8_t> raw(64000);
    for (int i = 0; i < 64000; ++i) raw[i] = static_cast<uint8_t>(i * 7);
    // A byte with its top bit set shows up any sign extension, which would fill the upper bits of
    // the entry.
    raw[0] = 0x80;
    raw[63999] = 0xFF;
    image img(grey_image(raw));
    EXPECT_EQ(img[0], 0x00808080u);
    EXPECT_EQ(img[63999], 0x00FFFFFFu);
    // Multiplying by 0x010101 copies the byte into three channels without a carry, since it is at
    // most 255.
    for (int i = 1; i < 63999; ++i) ASSERT_EQ(img[i], raw[i] * 0x010101u) << i;
}

TEST(LoadGrey, ShortFileIsBlackPastItsEndLongFileCut) {
    image img(grey_image(bytes(100, 0x40)));
    EXPECT_EQ(img[99], 0x00404040u);
    for (int i = 100; i < 64000; ++i) ASSERT_EQ(img[i], 0u) << i;
    image empty(grey_image({}));
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(empty[i], 0u) << i;
    image longer(grey_image(bytes(70000, 0x01)));
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(longer[i], 0x010101u) << i;
}

TEST(LoadImage, IndexThroughThePalette) {
    std::vector<uint8_t> raw(65536);
    // The low byte is column XOR row, so every row holds all 256 indices once, in an order that
    // changes from row to row.
    for (int i = 0; i < 65536; ++i) raw[i] = static_cast<uint8_t>(i ^ (i >> 8));
    image img(palette_image(raw, bytes_of(palette_text({{3, "10 20 30"}}))));
    // A 65536-byte picture is used as it stands, 256 to a row.
    for (int i = 0; i < 65536; ++i) {
        const uint32_t expected = raw[i] == 3 ? 0x000A141Eu : usual(raw[i]);
        ASSERT_EQ(img[i], expected) << i;
    }
}

TEST(LoadImage, SmallPictureIsTransposedAndMirrored) {
    std::vector<uint8_t> raw(16384);
    // s * 31 alone repeats every 256 bytes, which is two rows of 128; adding s >> 7 sets those
    // rows apart, so a cell taken from the wrong row is noticed.
    for (int s = 0; s < 16384; ++s) raw[s] = static_cast<uint8_t>(s * 31 + (s >> 7));
    image img(palette_image(raw, bytes_of(palette_text())));
    auto cell = [&](int x, int y) { return img[y * 256 + x]; };
    struct probe {
        int x, y, s;
    } probes[] = {
        {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
        {1, 0, 128}, {0, 1, 1}, {254, 0, 128},
        {127, 127, 16383}, {128, 128, 16383}, {5, 130, 5 * 128 + 125},
    };
    // Coordinates past 127 fold back as 255 minus the value, and x then picks the row of the file.
    // For (5, 130), y folds to 125, so the source byte is 5 * 128 + 125 = 765.
    for (const probe& p : probes) EXPECT_EQ(cell(p.x, p.y), usual(raw[p.s])) << p.x << "," << p.y;
    // Every quadrant mirrors the top-left one, so the tile joins seamlessly.
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const uint32_t top_left = usual(raw[x * 128 + y]);
            ASSERT_EQ(cell(x, y), top_left);
            ASSERT_EQ(cell(255 - x, y), top_left);
            ASSERT_EQ(cell(x, 255 - y), top_left);
            ASSERT_EQ(cell(255 - x, 255 - y), top_left);
        }
    }
}

TEST(LoadImage, OtherSizesInFileOrderRestIndexZero) {
    const bytes pal = bytes_of(palette_text({{0, "1 2 3"}}));
    // 16383 and 16385 sit on either side of the one size that is mirrored, so both must come out
    // in file order. Of the 70000 bytes only the first 65536 have an entry to land in.
    for (size_t size : {size_t{0}, size_t{100}, size_t{16383}, size_t{16385}, size_t{64000}, size_t{70000}}) {
        std::vector<uint8_t> raw(size);
        // Indices run from 1 to 200 and never reach 0, so the changed colour of entry 0 can only
        // come from the part past the end of the file.
        for (size_t i = 0; i < size; ++i) raw[i] = static_cast<uint8_t>(1 + i % 200);
        image img(palette_image(raw, pal));
        for (size_t i = 0; i < 65536; ++i) {
            const uint32_t expected = i < size ? usual(raw[i]) : 0x00010203u;
            ASSERT_EQ(img[i], expected) << "size " << size << " entry " << i;
        }
    }
}

TEST(LoadImage, PaletteReading) {
    bytes raw(65536);
    // The first 256 pixels are the indices 0 to 255 in order, so img[i] below reads palette entry
    // i directly.
    for (int i = 0; i < 65536; ++i) raw[i] = static_cast<uint8_t>(i & 0xFF);
    struct palette_case {
        const char* what;
        // Components are added after shifting, not joined with OR: "1 -1 0" gives 65536 - 256 =
        // 0x0000FF00, where OR would give 0xFFFFFF00.
        std::string text;
        std::vector<uint32_t> expected;  // entries 0, 1, 2, ...; the rest follow `usual`
        // False where the text defines fewer than 256 entries; then only the listed ones are
        // compared.
        bool rest_usual;
    } cases[] = {
        {"header lines with blanks are skipped whole",
         palette_text({}, "JASC PAL\nversion 1 0\n256 colours\n"), {usual(0), usual(1)}, true},
        {"any white space between numbers",
         "a\nb\nc\n  7\t8\n\n9   4 5 6\r\n", {0x00070809u, 0x00040506u, 0u}, false},
        {"components outside 0..255 spill into the next channel",
         palette_text({{0, "0 256 0"}, {1, "0 0 -1"}, {2, "1 -1 0"}, {3, "-1 0 0"}, {4, "300 0 0"}}),
         {0x00010000u, 0xFFFFFFFFu, 0x0000FF00u, 0xFFFF0000u, 0x012C0000u}, true},
        {"numbers past 32 bits wrap",
         palette_text({{0, "0 0 4294967297"}, {1, "+5 -0 2147483648"}}),
         {0x00000001u, 0x80050000u}, true},
        {"a short palette leaves the other entries black",
         "x\ny\nz\n1 2 3\n4 5\n", {0x00010203u, 0x00040500u, 0u, 0u}, false},
        {"scanning stops at the first word that is not a number",
         "x\ny\nz\n1 2 3\n4 five 6\n7 8 9\n", {0x00010203u, 0x00040000u, 0u}, false},
        {"no header lines at all",
         "1 1 1\n2 2 2\n", {0u}, false},
    };
    for (const palette_case& c : cases) {
        image img(palette_image(raw, bytes_of(c.text)));
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(img[i], c.expected[i]) << c.what << ", entry " << i;
        if (c.rest_usual) {
            for (size_t i = c.expected.size(); i < 256; ++i) ASSERT_EQ(img[i], usual(static_cast<int>(i))) << c.what;
        }
    }
}

TEST(LoadImage, LongHeaderLineCountsAsTwoLines) {
    // Lines are read into a 1000-character buffer: a longer one is taken as two.
    const std::string long_line(1200, 'h');
    // The 1200 characters use up two of the three header lines and "b" the third, so "9 9 9"
    // becomes entry 0. Counted as one line, it would be skipped as a header and entry 0 would be 1
    // 2 3.
    image img(palette_image(bytes{0, 1}, bytes_of(long_line + "\nb\n9 9 9\n1 2 3\n")));
    EXPECT_EQ(img[0], 0x00090909u);
    EXPECT_EQ(img[1], 0x00010203u);
}

}  // namespace
