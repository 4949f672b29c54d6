// Ctrl+C (SIGINT) and SIGTERM during a capture. The handler only notes the signal; the
// capture looks at the note once a frame and while it waits for its encoders, stops the
// show there, finishes or drops the video, removes its temporary files and then ends by
// the same signal, so that whoever started it sees how it ended.
#pragma once

namespace capture {

// Installs the handler for SIGINT and SIGTERM.
void catch_interrupts();
// The first signal caught, 0 while none has come.
int interrupt_signal();
// How many have come.
int interrupt_count();
// Whether the video is to be given up rather than finished: SIGTERM, or a second signal.
bool interrupt_drops_video();
// "SIGINT" or "SIGTERM".
const char* signal_name(int sig);
// Ends the process by `sig` with its default action, after flushing the output streams.
[[noreturn]] void end_by_signal(int sig);

}  // namespace capture
