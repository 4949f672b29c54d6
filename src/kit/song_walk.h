// The song played through in the order it is heard, without a sound device: where each
// player tick is in the song, how long it lasts and which sync commands it brings. The
// same library, module loading and tick lengths as the kit's players, so a tool can tell
// when the show will reach a position before it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "kit/sync_scan.h"

namespace kit {

// What the module's header says.
struct song_outline {
    int orders = 0;          // positions in the order list
    int restart = 0;         // the position play goes on from after the last one
    int patterns = 0;
    int channels = 0;
    int speed = 0;           // ticks a row at the start
    int bpm = 0;             // tempo at the start
    std::vector<int> order_patterns;   // the pattern at each position
    std::vector<int> pattern_rows;     // rows of each pattern
    std::vector<sync_event> syncs;     // every W command in the file
};

// One player tick as it is heard.
struct walked_tick {
    int position, pattern, row, frame;   // frame: the tick within its row, 0 first
    uint32_t frames;                     // its length at the kit's 44100 Hz
    int loops;                           // how often the song has come back to its start
                                         // of repeating play (the library's own count)
    std::span<const sync_event> syncs;   // the W commands of the row, on its first tick
};

// Loads the module from `data` as load_module does and calls `each` for every tick in play
// order until `each` returns false, or the song stops as it does for the player (its end,
// or a run of ticks that take no time). Returns an error number (0, or err_bad_module,
// err_no_positions, err_out_of_memory), with `outline` filled when the module loads.
// `muted`: every channel muted, so that next to nothing is mixed while the ticks stay the
// same; for a song the kit has tried already (judge_song), whose mixing is known to be safe.
int walk_song(std::span<const uint8_t> data, song_outline& outline,
              const std::function<bool(const walked_tick&)>& each, bool muted = false);

}  // namespace kit
