// The links between the music kit and the show: the frame counter run by the retrace
// timer, the song state asked of the player once per frame, and the sync callback that
// blinks the border.
#pragma once

#include <atomic>
#include <cstdint>

#include "kit/kit.h"

struct song_state {
    uint32_t position = 0;
    uint32_t pattern = 0;
    uint32_t row = 0;
    uint32_t sync = 0;
};

// One more for every display refresh once the retrace timer runs. Nothing in the show
// reads it: frames are bound to the music, not to the refresh.
extern std::atomic<int32_t> frame_counter;
// Toggled between 0 and 1 by sync value 66; written to the overscan register.
extern std::atomic<uint8_t> border_colour;

void count_frame();
// Where the song played through `handle` stands: the player's position, pattern, row and
// sync value. A kit error ends the program through the kit's error exit.
song_state poll_song(kit::play_handle handle);
void on_sync(uint32_t value, uint32_t position, uint32_t row);

// The frame counter and the border colour back to the program-start state (for tests and
// tools that run the show again).
void song_reset();
