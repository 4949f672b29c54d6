// The system's default audio output through SDL2: 44100 Hz, 16-bit stereo, fed by the
// player from SDL's audio thread.
#pragma once

#include <string>

namespace kit::sdl_output {

// True when the default output can be opened (it is opened and closed again).
bool available();
// Opens the default output and starts pulling audio from the player. `driver` receives
// the name of SDL's audio driver in use. False when it cannot be opened.
bool open(std::string& driver);
// Stops the audio thread and releases the output and SDL's audio subsystem.
void close();

}  // namespace kit::sdl_output
