// Ctrl+C (SIGINT), SIGTERM and SIGHUP (taken as SIGTERM) during a capture. The handler only notes the signal; the
// capture looks at the note once a frame and while it waits for its encoders, stops the
// show there, finishes or drops the video and removes its temporary files. After Ctrl+C
// the outputs hold what was recorded and the capture ends as a success; after SIGTERM,
// SIGHUP or a second signal it ends by that signal, so that whoever sent it sees how it
// ended.
#pragma once

namespace capture {

// Installs the handler for SIGINT, SIGTERM and SIGHUP.
void catch_interrupts();
// The first signal caught, 0 while none has come.
int interrupt_signal();
// How many have come.
int interrupt_count();
// Whether the video is to be given up rather than finished: SIGTERM, SIGHUP, or a second
// signal.
bool interrupt_drops_video();
// "SIGINT", "SIGTERM" or "SIGHUP".
const char* signal_name(int sig);
// Ends the process by `sig` with its default action, after flushing the output streams.
[[noreturn]] void end_by_signal(int sig);

}  // namespace capture
