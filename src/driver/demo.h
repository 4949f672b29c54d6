// The program: start-up, the timeline and shutdown, shared by `demo` and `capture` (which
// differ only in the platform back-end and the kit's output device).
#pragma once

#include "driver/frame_plan.h"
#include "driver/observer.h"

// `observer`, when given, is told of the timeline's start and end and of every song poll;
// `painter`, when given, draws the timeline's frames.
int demo_main(int argc, char** argv, show_observer* observer = nullptr, frame_painter* painter = nullptr);
