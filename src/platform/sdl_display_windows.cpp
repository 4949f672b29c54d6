// The live window's link to its display on Windows, where sdl_x11.cpp watches the X
// server on Linux. The window belongs to the process: no server can go away under it, and
// the desktop always has a window manager that acts on a request for full screen.
#include <SDL.h>

#include "platform/sdl_backend.h"

namespace platform::sdl {

void watch_display(SDL_Window*) {}

void unwatch_window() {}

bool window_manager_running(SDL_Window*) { return true; }

}  // namespace platform::sdl
