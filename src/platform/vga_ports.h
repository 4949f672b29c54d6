// The few VGA registers the display and the sync callback write, kept the same way by
// every video back-end: the DAC palette (write index 0x3C8, data 0x3C9) and the attribute
// controller's overscan colour (0x3DA read resets the flip-flop; 0x3C0 index then data).
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class vga_ports {
public:
    void out(uint16_t port, uint8_t value);
    uint8_t in(uint16_t port);

    // DAC entry i as 6-bit components.
    uint8_t dac(int index, int component) const { return dac_[index][component]; }
    // DAC entry i as 0x00RRGGBB, each 6-bit value widened to 8 bits as (v << 2) | (v >> 4).
    uint32_t dac_rgb(int index) const;
    // The palette index held by the overscan (border) register.
    uint8_t border() const { return overscan_.load(std::memory_order_relaxed); }

    void reset();

private:
    // DAC: touched by the main flow only.
    uint8_t dac_[256][3] = {};
    uint8_t write_index_ = 0;
    uint8_t component_ = 0;
    // Attribute controller: touched by the sync callback on the timer or audio thread
    // and read by the presenter, so its state is atomic.
    std::atomic<bool> attr_data_next_{false};
    std::atomic<uint8_t> attr_index_{0};
    std::atomic<uint8_t> overscan_{0};
};

}  // namespace platform
