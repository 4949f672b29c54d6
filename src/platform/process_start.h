// What every program does before main: the standard descriptors made safe to use, and a
// report of a fatal signal that gives the terminal back first. Linked into each program
// (the `process_start` object library); the functions are for tests.
#pragma once

namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, as daemons and the
// standard tools do: otherwise the next file, socket or X connection opened takes its
// number, and what the program prints goes into it.
void open_closed_standard_descriptors();

// On SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: the terminal's settings given back (if
// the keyboard had changed them), one line on standard error naming the program and the
// signal, and then the signal's own course (a handler installed before, such as a
// sanitizer's, or the default: the process ends by the signal).
void report_fatal_signals();

}  // namespace platform
