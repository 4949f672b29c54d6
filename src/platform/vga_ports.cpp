/*
 * Turns VGA port traffic into register state: DAC writes fill the palette that dac_rgb reads back,
 * and attribute writes set the border index.
 */
#include "platform/vga_ports.h"

namespace platform {

void vga_ports::out(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C8:
        write_index_ = value;
        component_ = 0;
        break;
    case 0x3C9:
        // The mask keeps values within 63, so dac_rgb's widening stays inside one byte.
        dac_[write_index_][component_] = value & 0x3F;
        if (++component_ == 3) {
            component_ = 0;
            ++write_index_;  // wraps from 255 to 0, as the DAC's index does
        }
        break;
    case 0x3C0:
        if (!attr_data_next_.load(std::memory_order_relaxed)) {
            attr_index_.store(value, std::memory_order_relaxed);
            attr_data_next_.store(true, std::memory_order_relaxed);
        } else {
            // Masking ignores bit 5, so 0x31 matches too; data for other indexes is dropped but
            // still ends the pair.
            if ((attr_index_.load(std::memory_order_relaxed) & 0x1F) == 0x11)
                overscan_.store(value, std::memory_order_relaxed);
            attr_data_next_.store(false, std::memory_order_relaxed);
        }
        break;
    default:
        break;
    }
}

uint8_t vga_ports::in(uint16_t port) {
    if (port == 0x3DA) attr_data_next_.store(false, std::memory_order_relaxed);
    return 0;
}

uint32_t vga_ports::dac_rgb(int index) const {
    uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t v = dac_[index][k];
        // 0x3F becomes 0xFC | 0x03 = 0xFF, so full intensity stays full.
        rgb = (rgb << 8) | ((v << 2) | (v >> 4));
    }
    return rgb;
}

void vga_ports::reset() {
    for (auto& e : dac_) e[0] = e[1] = e[2] = 0;
    write_index_ = 0;
    component_ = 0;
    // The next 0x3C0 write is then taken as an index.
    attr_data_next_.store(false);
    attr_index_.store(0);
    overscan_.store(0);
}

}  // namespace platform
