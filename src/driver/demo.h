// The program: start-up, the timeline and shutdown, shared by `demo` and `capture` (which
// differ only in the platform back-end and the kit's output device), and the command line
// of `demo`.
#pragma once

#include <string>

#include "driver/frame_plan.h"
#include "driver/observer.h"

// What `demo` is asked for on its command line.
struct demo_options {
    std::string data;          // --data DIR: the folder of the data files; "" the current one
    int scene = 0;             // --scene N: from the first frame of scene N (1..7); 0 from the start
    bool full_screen = false;  // --full-screen
    bool setup_menu = false;   // --sound-setup, or any plain argument: the sound set-up menu first
};

enum class demo_args { run, help, version, error };

// Reads the arguments after the program's name. `error` (with `message`) for an unknown
// option or a bad value: the program's status is then 2.
demo_args parse_demo_args(int argc, char** argv, demo_options& out, std::string& message);
// The --help text.
const char* demo_usage();

// `observer`, when given, is told of the timeline's start and end and of every song poll;
// `painter`, when given, draws the timeline's frames. Any argument after the program's
// name (argc > 1) shows the sound set-up menu. With `start_scene` (1..7) the show is played
// ahead to the first frame of that scene on the kit's fast-forward, without drawing and in
// silence, and goes on from there as a whole run would be at that point.
int demo_main(int argc, char** argv, show_observer* observer = nullptr, frame_painter* painter = nullptr,
              int start_scene = 0);

// The closing banner ("The show has ended..."). Held, demo_main leaves it out, for a caller
// that prints it itself once its own work is done (or not, when the show did not end).
void hold_closing_banner(bool hold);
const char* closing_banner();
