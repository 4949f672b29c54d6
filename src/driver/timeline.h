// The scene script: the start wait, seven scenes bound to the song position, the white
// flashes and loads between them, and the early exit on a key.
#pragma once

#include "driver/frame_plan.h"
#include "driver/observer.h"
#include "driver/show.h"

// Plays the show from the start wait until the last scene ends or a key is seen at a
// scene change; returns for shutdown. `observer` (may be null) watches the run; `painter`
// (may be null: the timeline draws them) draws the frames.
void run_timeline(show_state& s, show_observer* observer = nullptr, frame_painter* painter = nullptr);
