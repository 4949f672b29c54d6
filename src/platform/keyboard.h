// Keyboard seam. In text mode the terminal is the keyboard (raw, no echo, restored on
// every exit path); in graphics mode the window's key presses are. Closing the window
// counts as Esc.
#pragma once

namespace platform {

constexpr int key_escape = 27;

// True when a key is waiting; the key is not consumed.
bool key_waiting();
// Waits for one key and returns its code (27 for Esc). The end of input counts as a key
// that is not Esc.
int read_key();

}  // namespace platform
