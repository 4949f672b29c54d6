// The VGA register model: DAC writes with the auto-advancing index, and the attribute
// controller's overscan register reached through the address/data flip-flop.
#include <gtest/gtest.h>

#include "platform/vga_ports.h"

namespace {

using platform::vga_ports;

TEST(VgaPorts, DacTakesThreeComponentsPerEntryAndAdvances) {
    vga_ports p;
    p.out(0x3C8, 254);
    const uint8_t values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (uint8_t v : values) p.out(0x3C9, v);
    EXPECT_EQ(p.dac(254, 0), 1);
    EXPECT_EQ(p.dac(254, 2), 3);
    EXPECT_EQ(p.dac(255, 0), 4);
    EXPECT_EQ(p.dac(255, 2), 6);
    // The index wraps from 255 to 0.
    EXPECT_EQ(p.dac(0, 0), 7);
    EXPECT_EQ(p.dac(0, 2), 9);
}

TEST(VgaPorts, IndexWriteRestartsTheComponentCount) {
    vga_ports p;
    p.out(0x3C8, 10);
    p.out(0x3C9, 11);  // red of entry 10, then a new index before green
    p.out(0x3C8, 20);
    p.out(0x3C9, 21);
    p.out(0x3C9, 22);
    p.out(0x3C9, 23);
    EXPECT_EQ(p.dac(10, 0), 11);
    EXPECT_EQ(p.dac(10, 1), 0);
    EXPECT_EQ(p.dac(20, 0), 21);
    EXPECT_EQ(p.dac(20, 1), 22);
    EXPECT_EQ(p.dac(20, 2), 23);
}

TEST(VgaPorts, DacKeepsSixBitsAndWidensToEight) {
    vga_ports p;
    p.out(0x3C8, 3);
    p.out(0x3C9, 0xFF);  // only six bits reach the DAC: 63
    p.out(0x3C9, 1);
    p.out(0x3C9, 32);
    EXPECT_EQ(p.dac(3, 0), 63);
    // (v << 2) | (v >> 4): 63 -> 0xFF, 1 -> 0x04, 32 -> 0x82.
    EXPECT_EQ(p.dac_rgb(3), 0xFF0482u);
}

TEST(VgaPorts, OverscanIsSetThroughTheFlipFlop) {
    vga_ports p;
    p.in(0x3DA);
    p.out(0x3C0, 0x31);  // index 0x11 with the screen-enable bit
    p.out(0x3C0, 1);
    EXPECT_EQ(p.border(), 1);

    // Another register: the border stays.
    p.in(0x3DA);
    p.out(0x3C0, 0x32);
    p.out(0x3C0, 7);
    EXPECT_EQ(p.border(), 1);

    // Without the reset read the next write is a data write, not an index: after one
    // index/data pair the flip-flop is back at the index.
    p.out(0x3C0, 0x31);
    p.out(0x3C0, 0);
    EXPECT_EQ(p.border(), 0);

    // A read in the middle puts it back to the index state.
    p.out(0x3C0, 0x31);
    p.in(0x3DA);
    p.out(0x3C0, 0x31);
    p.out(0x3C0, 5);
    EXPECT_EQ(p.border(), 5);
}

TEST(VgaPorts, ResetClearsEverything) {
    vga_ports p;
    p.out(0x3C8, 9);
    p.out(0x3C9, 40);
    p.in(0x3DA);
    p.out(0x3C0, 0x31);
    p.out(0x3C0, 1);
    p.out(0x3C0, 0x31);  // left in the data state
    p.reset();
    EXPECT_EQ(p.dac(9, 0), 0);
    EXPECT_EQ(p.border(), 0);
    p.out(0x3C0, 0x31);  // an index again after reset
    p.out(0x3C0, 2);
    EXPECT_EQ(p.border(), 2);
    p.out(0x3C9, 17);  // the write index is back at entry 0
    EXPECT_EQ(p.dac(0, 0), 17);
}

}  // namespace
