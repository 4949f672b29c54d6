// Showing frames through the inverse table, blending through channel tables, and the
// white flash and palette restore with their port writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "display/random.h"
#include "display/vga.h"
#include "platform/headless.h"
#include "platform/video.h"

namespace {

// Exercises an opened display through the headless platform, comparing frame bytes, buffer words,
// port writes and presentation counts with expected values. The fixture opens the display from a
// reset generator, keeps the port writes made by opening, and empties the log so that a test sees
// its own writes. Pixels travel from the buffer through blending or the inverse table, while the
// flash and restore tests follow palette entries to the ports. The saved opening writes later
// serve as the reference for a restore.
class Present : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        // Opening draws the start-up palette from this generator, so the reset must come first for
        // fixed values such as red 119 in entry 1 to hold.
        random_reset();
        d.open(320, 200);
        opening_writes = headless::port_log();
        headless::clear_port_log();
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                // The clamp comes before the narrowing: 200 + 100 gives 255, where the cast alone
                // would wrap 300 to 44.
                sum[a * 256 + b] = static_cast<uint8_t>(std::min(a + b, 255));
                average[a * 256 + b] = static_cast<uint8_t>((a + b) / 2);
            }
    }
    void TearDown() override { headless::reset(); }

    static uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

    vga d;
    std::vector<headless::port_write> opening_writes;
    uint8_t sum[65536];
    uint8_t average[65536];
};

TEST_F(Present, ShowMapsEveryPixelThroughTheInverseTableAndClears) {
    uint8_t* frame = platform::frame_memory();
    // A non-zero fill makes a pixel that show fails to write visible in the checks for 0 below.
    std::fill(frame, frame + 64000, 0xAA);
    d.buffer()[0] = 0xFF000000;  // the top byte is ignored
    d.buffer()[1] = 0x00FFFFFF;
    d.buffer()[2] = 0x12345678;
    d.buffer()[63999] = 0x00808080;
    d.buffer()[64000] = 0x00123456;  // past the frame: neither shown nor cleared
    d.show();
    EXPECT_EQ(frame[0], 0);
    // White falls in the 5-6-5 cell whose lowest colour is (248, 252, 248), and the inverse table
    // is built from that colour, not from (255, 255, 255).
    EXPECT_EQ(frame[1], d.nearest_colour(248, 252, 248));
    EXPECT_EQ(frame[2], d.inverse()[reduce565(0x12345678)]);
    EXPECT_EQ(frame[63999], d.nearest_colour(128, 128, 128));
    // These pixels were not set here, so the check relies on the buffer being black after opening.
    for (int i = 3; i < 63999; ++i) ASSERT_EQ(frame[i], 0) << i;
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(d.buffer()[i], 0u) << i;
    EXPECT_EQ(d.buffer()[64000], 0x00123456u);
    EXPECT_EQ(headless::frames_presented(), 1);
    EXPECT_EQ(headless::palettes_presented(), 0);
    EXPECT_TRUE(headless::port_log().empty());
}

TEST_F(Present, BlendCombinesEachChannelThroughTheTable) {
    // First case, by channel: 200 + 100 saturates to 255, 100 + 100 gives 200 and 0 + 100 gives
    // 100. The average rounds down, so 1 with 0 gives 0 and 255 with 0 gives 127.
    struct {
        const uint8_t* table;
        uint32_t buffer, image, expected;
    } const cases[] = {
        {sum, rgb(200, 100, 0), rgb(100, 100, 100), rgb(255, 200, 100)},
        {sum, 0xFF000000 | rgb(1, 2, 3), 0, rgb(1, 2, 3)},  // bits 24-31 become 0
        {sum, rgb(1, 2, 3), 0xFF000000 | rgb(4, 5, 6), rgb(5, 7, 9)},
        {average, rgb(200, 100, 0), rgb(100, 100, 100), rgb(150, 100, 50)},
        {average, rgb(1, 0, 0), 0, 0},
        {average, 0, rgb(255, 0, 0), rgb(127, 0, 0)},
    };
    std::vector<uint32_t> image(64000);
    for (const auto& c : cases) {
        std::fill(d.buffer(), d.buffer() + 64000, c.buffer);
        std::fill(image.begin(), image.end(), c.image);
        d.blend(image.data(), c.table);
        EXPECT_EQ(d.buffer()[0], c.expected) << std::hex << c.buffer << " " << c.image;
        EXPECT_EQ(d.buffer()[63999], c.expected);
        // Blending writes its result to the buffer and must leave the image as it was.
        EXPECT_EQ(image[0], c.image);
    }
}

// The table's first index is the image's channel, the second the buffer's.
TEST_F(Present, BlendTableIsIndexedImageFirst) {
    // The sum and average tables are symmetric and cannot reveal swapped indices. This one returns
    // its first index, so a swap would leave the buffer's (1, 2, 3) in place.
    std::vector<uint8_t> table(65536);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) table[a * 256 + b] = static_cast<uint8_t>(a);
    std::vector<uint32_t> image(64000, rgb(9, 8, 7));
    std::fill(d.buffer(), d.buffer() + 64000, rgb(1, 2, 3));
    d.blend(image.data(), table.data());
    EXPECT_EQ(d.buffer()[100], rgb(9, 8, 7));
}

TEST_F(Present, FlashWhiteSetsEveryEntryToWhiteAndPresents) {
    d.flash_white();
    const auto& log = headless::port_log();
    // Four writes an entry: the index to 0x3C8, then three components to 0x3C9. The assertion
    // stops the test before the loop could index past a shorter log.
    ASSERT_EQ(log.size(), 256u * 4);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(log[i * 4], (headless::port_write{0x3C8, static_cast<uint8_t>(i)}));
        for (int k = 1; k < 4; ++k) EXPECT_EQ(log[i * 4 + k], (headless::port_write{0x3C9, 63}));
    }
    EXPECT_EQ(headless::ports().dac_rgb(0), 0xFFFFFFu);
    // The flash changes the hardware colours alone, which is what lets restore_palette bring the
    // old ones back.
    EXPECT_EQ(d.palette()[1][0], 119);  // the stored palette stays
    EXPECT_EQ(headless::palettes_presented(), 1);
    EXPECT_EQ(headless::frames_presented(), 0);
}

TEST_F(Present, RestorePaletteWritesWhatOpenWrote) {
    d.flash_white();
    // Without this the 1024 flash writes would precede the restored ones and the comparison would
    // fail.
    headless::clear_port_log();
    d.restore_palette();
    EXPECT_EQ(headless::port_log(), opening_writes);
    const auto& log = headless::port_log();
    // Entry 1 starts at write 4. Its colour (119, 159, 207) divided by 4 gives 29, 39 and 51.
    EXPECT_EQ(log[4], (headless::port_write{0x3C8, 1}));
    EXPECT_EQ(log[5].value, 29);
    EXPECT_EQ(log[6].value, 39);
    EXPECT_EQ(log[7].value, 51);
    EXPECT_EQ(headless::palettes_presented(), 1);  // only the flash; show presents the rest
}

TEST_F(Present, RestorePaletteDoesNotClamp) {
    d.set_colour(3, -8, 256, 1030);  // stored as given: -2 -> byte 254, 64, 257 -> byte 1
    // set_colour writes its own, clamped values to the ports; clearing them leaves only those of
    // the restore, with entry 3 at write 3 * 4 = 12.
    headless::clear_port_log();
    d.restore_palette();
    const auto& log = headless::port_log();
    EXPECT_EQ(log[12], (headless::port_write{0x3C8, 3}));
    EXPECT_EQ(log[13].value, 254);
    EXPECT_EQ(log[14].value, 64);
    EXPECT_EQ(log[15].value, 1);
}

}  // namespace
