// The terminal of a build without one (the web page, and the wasm builds of the tools and
// tests): nothing to put into raw mode or to give back, no signals, and standard input is
// not a terminal, so the sound set-up menu takes its default choice. The show's own keys
// come through the keyboard seam.
#include "platform/terminal.h"

namespace platform::terminal {

void prepare() {}
void restore() {}
bool is_terminal() { return false; }
bool key_waiting() { return true; }   // input that has ended
int read_key() { return end_of_input_key; }
void set_interrupt_posts_escape(bool) {}
bool escape_posted() { return false; }
bool take_posted_escape() { return false; }
void use_descriptor(int) {}

}  // namespace platform::terminal
