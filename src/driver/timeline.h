// The scene script: the start wait, seven scenes bound to the song position, the white
// flashes and loads between them, and the early exit on a key.
#pragma once

#include <functional>

#include "driver/frame_plan.h"
#include "driver/observer.h"
#include "driver/show.h"
#include "driver/song.h"

// What one run of the timeline reaches beyond the show's state: how it asks the song where
// it stands, who watches the run and who draws its frames.
struct show_run {
    // The song's state now; empty: the song stays where the show's state has it.
    std::function<song_state()> poll;
    // Watches the run (asked which frames' pixels are needed); null: nobody.
    show_observer* observer = nullptr;
    // Draws the frames the timeline plans; null: the timeline, on the show's own canvas.
    frame_painter* painter = nullptr;
};

// Plays the show from the start wait until the last scene ends or a key is seen at a
// scene change; returns for shutdown.
void run_timeline(show_state& s, const show_run& run);
