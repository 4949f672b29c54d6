// Ending the program on an error of its own: the screen goes back to text mode, the
// terminal is restored (the keyboard back-end does that on every exit), the message goes
// to standard error, and the status is 1.
#pragma once

#include <cstdio>

namespace platform {

[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
