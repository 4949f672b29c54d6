// Finding the sync commands (XM effect W, 0x20) in an XM file's own pattern data.
//
// The playback library reads W as a harmless-looking effect 0 (an arpeggio) and keeps its
// parameter, so the kit finds the commands here, straight from the file bytes, and then
// takes them out of the loaded song itself (see kit.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

constexpr uint8_t sync_effect = 0x20;   // W in the effect column

struct sync_event {
    uint16_t pattern;   // pattern number as stored in the file
    uint16_t row;
    uint16_t channel;
    uint8_t value;      // the command's parameter, 0..255
    bool operator==(const sync_event&) const = default;
};

// Every W command in the file, in file order (pattern, then row, then channel). Reads the
// patterns the way the playback library does: header size honoured, instruments first for
// versions 1.02 and 1.03, packed cells, 0 rows meaning 256. Never reads outside `data`;
// a file that is not XM, or whose pattern data is cut short or inconsistent, gives the
// commands found up to that point (bytes past the end of the file count as zeros).
std::vector<sync_event> scan_syncs(const uint8_t* data, size_t size);

}  // namespace kit
