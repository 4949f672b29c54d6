// The program: start-up, the timeline and shutdown, shared by `demo` and `capture` (which
// differ only in the platform back-end and the kit's output device).
#pragma once

#include "driver/frame_plan.h"
#include "driver/observer.h"

// `observer`, when given, is told of the timeline's start and end and of every song poll;
// `painter`, when given, draws the timeline's frames.
int demo_main(int argc, char** argv, show_observer* observer = nullptr, frame_painter* painter = nullptr);

// The closing banner ("The show has ended..."). Held, demo_main leaves it out, for a caller
// that prints it itself once its own work is done (or not, when the show did not end).
void hold_closing_banner(bool hold);
const char* closing_banner();
