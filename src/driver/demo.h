// The program: start-up, the timeline and shutdown, shared by `demo` and `capture` (which
// differ only in the platform back-end and the kit's output device).
#pragma once

int demo_main(int argc, char** argv);
