// Effect L (envelope position) on a channel that has not played an instrument yet.
//
// In a module written by FastTracker 2.00 or OpenMPT the library plays L the way
// FastTracker 2 does: it looks up the channel's instrument to see whether the panning
// envelope follows. Until a channel has played an instrument the library's instrument
// number for it is -1, and the look-up reads before the start of its instrument table:
// memory that is not the song's, or no memory at all. The guard keeps such a cell's L
// out of the library's sight for as long as its channel has no instrument, and puts it
// back when the channel gets one: on a channel without an instrument L does nothing. The
// channel is silent then, and the envelope positions L would have set are reset by the
// channel's first note with an instrument (all but an instrument given without a note, or
// beside a key-off at tick 0, and then a note given without one).
//
// Cells that carry a usable instrument of their own (and no tone portamento, which keeps
// the channel's old instrument) are left alone: the library takes the instrument before
// the effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <xmp.h>

namespace kit {

class envelope_guard {
public:
    // Finds the L cells of the loaded song that could be read on a channel without an
    // instrument. Call once after loading, before the song first plays.
    void find(xmp_context context);
    // The song is (re)started: the library has taken every channel's instrument away.
    void restart() { with_instrument_ = 0; }
    // Before each tick: hides or shows each L cell by whether its channels hold an
    // instrument now.
    void before_tick();
    // After each tick: notes which channels hold an instrument, from the tick's frame info.
    void after_tick(const xmp_frame_info& info);

    size_t cells() const { return cells_.size(); }

private:
    struct cell {
        xmp_event* event;
        bool second_slot;          // L in the volume column's slot (f2t) rather than fxt
        uint8_t parameter;
        uint64_t channels;         // the channels whose pattern rows hold this cell
    };
    void show(uint64_t with_instrument);

    std::vector<cell> cells_;
    int instruments_ = 0;
    int channels_ = 0;
    uint64_t with_instrument_ = 0;         // the channels holding an instrument now
    uint64_t shown_for_ = ~uint64_t{0};   // with_instrument_ when the cells were last set
};

}  // namespace kit
