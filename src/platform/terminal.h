// The terminal as the keyboard of text mode. A terminal on standard input is put into
// raw mode (no line buffering, no echo, Enter reads as 13) the first time it is used and
// is given back as it was found on every way out: normal exit, exit() from an error path,
// and SIGINT / SIGTERM / SIGHUP / SIGQUIT. This is the one owner of the terminal's mode and
// of those signal handlers: the show's keyboard and the sound set-up menu both read here. Keys come out as a DOS getch gives them: plain bytes, Esc 27,
// Enter 13, Backspace 8, and cursor and editing keys as 0 followed by their scan code
// (up 72, down 80, left 75, right 77, ...). Standard input that is not a terminal is read
// byte by byte; its end reads as Enter.
#pragma once

namespace platform::terminal {

// Code returned once input has ended: a key that is not Esc, so a prompt goes on.
constexpr int end_of_input_key = 13;

// Puts the terminal into raw mode (if it is one and we are in its foreground) and installs
// the exit and signal handlers. Idempotent; every other call here does it first.
void prepare();

// Gives the terminal its original settings back. Safe to call any number of times; the
// next key check or read makes it raw again.
void restore();

// Gives the terminal its original settings back from a signal handler (async-signal-safe;
// nothing else changes).
void restore_after_signal();

// True when the keys come from a terminal (rather than a pipe or a file).
bool is_terminal();

// True when a key can be read without waiting (input that has ended counts). Does not
// consume.
bool key_waiting();
// Waits for one key and returns its code.
int read_key();

// What SIGINT and SIGTERM do. By default they restore the terminal and end the process
// with status 128 + signal number, as SIGHUP and SIGQUIT always do. With `post_escape` set they instead make the keyboard
// report Esc (the program then shuts down its own way); a second signal before that Esc
// has been read ends the process as by default.
void set_interrupt_posts_escape(bool post_escape);
// True when a signal has posted an Esc that nobody has read yet; take_posted_escape()
// also clears it.
bool escape_posted();
bool take_posted_escape();

// Reads keys from `fd` instead of standard input (tests use a pseudo-terminal or a pipe).
// Restores the previous descriptor's terminal first. The descriptor stays the caller's.
void use_descriptor(int fd);

}  // namespace platform::terminal
