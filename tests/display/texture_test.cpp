// Texture blocks: image sizes, the text palette reader and the shade table from bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/texture.h"
#include "display/vga.h"
#include "platform/headless.h"

namespace {

class Texture : public ::testing::Test {
protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }

    static std::string image(size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
        return bytes;
    }

    // Header, then entry c = (c, 255 - c, c / 2), one entry per line.
    static std::string palette(const std::string& header = "a\nb\nc\n") {
        std::string text = header;
        for (int c = 0; c < 256; ++c)
            text += std::to_string(c) + " " + std::to_string(255 - c) + " " + std::to_string(c / 2) + "\n";
        return text;
    }

    static std::span<const uint8_t> bytes(const std::string& s) {
        return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
    }
    std::unique_ptr<texture> load(const std::string& img, const std::string& pal) {
        return make_texture(bytes(img), bytes(pal));
    }

    static uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

    vga v;
};

TEST_F(Texture, FullSizeImageIsUsedAsItIs) {
    auto t = load(image(65536), palette());
    for (size_t i = 0; i < 65536; ++i) ASSERT_EQ(t->texels[i], (i * 7 + i / 256) & 0xFF) << i;
    EXPECT_EQ(v.status(), 0);  // loading touches neither the status nor the display
    EXPECT_TRUE(headless::port_log().empty());
}

TEST_F(Texture, SmallImageIsDoubled) {
    auto t = load(image(16384), palette());
    auto old = [](int x, int y) { size_t i = y * 128 + x; return (i * 7 + i / 256) & 0xFF; };
    EXPECT_EQ(t->texels[255 * 256 + 255], old(127, 127));
    EXPECT_EQ(t->texels[1], old(0, 0));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_EQ(t->texels[y * 256 + x], old(x / 2, y / 2)) << x << "," << y;
}

TEST_F(Texture, OtherSizesAreReadAsFarAsTheyGoAndTheRestIsZero) {
    const size_t sizes[] = {0, 100, 16383, 16385, 70000};
    for (size_t size : sizes) {
        auto t = load(image(size), palette());
        for (size_t i = 0; i < 65536; ++i)
            ASSERT_EQ(t->texels[i], i < size ? (i * 7 + i / 256) & 0xFF : 0) << size << " " << i;
    }
}

TEST_F(Texture, ShadeTableScalesEachColourByLevelOver128) {
    auto t = load(image(65536), palette());
    for (uint32_t c = 0; c < 256; ++c) {
        EXPECT_EQ(t->shade[128 * 256 + c], rgb(c, 255 - c, c / 2)) << c;
        EXPECT_EQ(t->shade[c], 0u) << c;
    }
    // Colour 200 is (200, 55, 100): level 255 gives 398 -> 255, 109, 199.
    EXPECT_EQ(t->shade[255 * 256 + 200], rgb(255, 109, 199));
    // Level 1: (k * 1) / 128.
    EXPECT_EQ(t->shade[1 * 256 + 255], rgb(1, 0, 0));
}

TEST_F(Texture, ShadeTableBrightensUpToTwiceWithClamping) {
    std::string text = "h1 h2 h3\n200 100 0\n";
    auto t = load(image(65536), text);
    EXPECT_EQ(t->shade[255 * 256 + 0], rgb(255, 199, 0));
    EXPECT_EQ(t->shade[192 * 256 + 0], rgb(255, 150, 0));
    EXPECT_EQ(t->shade[64 * 256 + 0], rgb(100, 50, 0));
    // Entries the file does not hold are black.
    EXPECT_EQ(t->shade[255 * 256 + 1], 0u);
}

TEST_F(Texture, PaletteNumbersFollowScanRules) {
    // Any white space separates; signs are read; components out of range are clamped only
    // in the shade table; a number too large for 32 bits wraps.
    std::string text =
        "head er x\n"  // a blank in a header line: "x" is the third word
        "1\t2\n\n3  -4 +5 300\n"
        "4294967306 0 2147483647\n"
        "7 8 9\n";
    auto t = load(image(65536), text);
    EXPECT_EQ(t->shade[128 * 256 + 0], rgb(1, 2, 3));
    EXPECT_EQ(t->shade[128 * 256 + 1], rgb(0, 5, 255));
    // 4294967306 wraps to 10; 2147483647 * 128 wraps to -128, / 128 = -1 -> 0.
    EXPECT_EQ(t->shade[128 * 256 + 2], rgb(10, 0, 0));
    EXPECT_EQ(t->shade[128 * 256 + 3], rgb(7, 8, 9));
}

TEST_F(Texture, HeaderWithABlankShiftsTheEntriesByOneWord) {
    // Three words in two lines: the third header line becomes the first component.
    auto t = load(image(65536), palette("my pal\n0100\n256\n"));
    // The numbers run 256, 0, 255, 0, 1, 254, 0, 2, 253, ...
    EXPECT_EQ(t->shade[128 * 256 + 0], rgb(255, 0, 255));
    EXPECT_EQ(t->shade[128 * 256 + 1], rgb(0, 1, 254));
    EXPECT_EQ(t->shade[128 * 256 + 2], rgb(0, 2, 253));

    // A fourth word that is not a number stops the scan: no entry is read.
    auto u = load(image(65536), palette("first line\nb\nc\n"));
    for (int c = 0; c < 256; ++c) ASSERT_EQ(u->shade[128 * 256 + c], 0u) << c;
}

TEST_F(Texture, ScanStopsAtTheFirstWordThatIsNotANumber) {
    std::string text = "a b c\n1 2 3\n4 x 6\n7 8 9\n";
    auto t = load(image(65536), text);
    EXPECT_EQ(t->shade[128 * 256 + 0], rgb(1, 2, 3));
    EXPECT_EQ(t->shade[128 * 256 + 1], rgb(4, 0, 0));
    EXPECT_EQ(t->shade[128 * 256 + 2], 0u);
}

TEST_F(Texture, LongHeaderWordsAreSplitAt127Characters) {
    // A 130-character word counts as two words, so "h2" is the third.
    std::string text = std::string(130, 'w') + "\nh2\n10 20 30\n";
    auto t = load(image(65536), text);
    EXPECT_EQ(t->shade[128 * 256 + 0], rgb(10, 20, 30));
    std::string text2 = std::string(127, 'w') + "\nh2\nh3\n10 20 30\n";
    auto u = load(image(65536), text2);
    EXPECT_EQ(u->shade[128 * 256 + 0], rgb(10, 20, 30));
}

}  // namespace
