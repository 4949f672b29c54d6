// The error exit shared by every back-end: text mode back, the message on standard error,
// status 1. The keyboard back-end restores the terminal from its own exit handler.
#include "platform/system.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/video.h"

namespace platform {

void fatal(const char* format, ...) {
    if (video_mode() != mode_text) set_video_mode(mode_text);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::exit(1);
}

}  // namespace platform
