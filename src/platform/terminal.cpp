// The terminal keyboard of text mode: raw mode and its restoration on every exit path,
// non-blocking key checks, and the translation of terminal key sequences into the codes
// a DOS getch returns.
#include "platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform::terminal {
namespace {

// Escape sequences arrive in one burst; an Esc followed by nothing for this long is the
// Esc key itself.
constexpr int sequence_gap_ms = 30;

int input_fd = STDIN_FILENO;
bool is_tty = false;        // input_fd is a terminal (known once `probed`)
bool probed = false;
bool ended = false;         // input has ended; every read from now on is end_of_input_key
bool exiting = false;       // the exit handler ran: never go raw again
bool handlers_installed = false;

// The settings found on the terminal, and whether we replaced them. The signal handler
// reads these, so they are written before raw_active is set and cleared before they change.
termios saved_settings{};
volatile std::sig_atomic_t raw_active = 0;
volatile std::sig_atomic_t raw_fd = STDIN_FILENO;

std::atomic<bool> interrupt_posts_escape{false};
std::atomic<bool> escape_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Keys decoded but not yet returned (the second half of a 0-prefixed code, or a byte that
// followed a lone Esc).
int pending[4];
int pending_count = 0;

void push_pending(int code) {
    if (pending_count < 4) pending[pending_count++] = code;
}

int pop_pending() {
    int code = pending[0];
    for (int i = 1; i < pending_count; ++i) pending[i - 1] = pending[i];
    --pending_count;
    return code;
}

void on_signal(int signal_number) {
    const bool interrupt = signal_number == SIGINT || signal_number == SIGTERM;
    if (interrupt && interrupt_posts_escape.load() && !escape_pending.load()) {
        escape_pending.store(true);
        return;
    }
    if (raw_active) tcsetattr(raw_fd, TCSANOW, &saved_settings);
    _exit(128 + signal_number);
}

void install_signal(int signal_number) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read wakes up to see a posted Esc
    struct sigaction previous {};
    sigaction(signal_number, &action, &previous);
    // A signal the starting shell told us to ignore (a background job) stays ignored.
    if (previous.sa_handler == SIG_IGN) sigaction(signal_number, &previous, nullptr);
}

void restore_at_exit() {
    exiting = true;
    restore();
}

// A terminal we may read: raw, because we are in its foreground. A terminal of which we
// are not the foreground would stop the process on reading or on changing its settings.
bool usable() { return !is_tty || raw_active; }

void try_raw() {
    if (exiting || raw_active || !is_tty) return;
    // Only our controlling terminal can stop us; for any other, tcgetpgrp() fails.
    pid_t foreground = tcgetpgrp(input_fd);
    if (foreground != -1 && foreground != getpgrp()) return;
    termios settings{};
    if (tcgetattr(input_fd, &settings) != 0) return;
    saved_settings = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    raw_fd = input_fd;
    if (tcsetattr(input_fd, TCSANOW, &settings) == 0) raw_active = 1;
}

// Waits up to `timeout_ms` (-1: for ever) for a byte. Returns the byte, or one of:
constexpr int no_byte = -1;       // the time ran out
constexpr int input_end = -2;     // end of input (or the terminal went away)
constexpr int interrupted = -3;   // a signal posted an Esc
int read_byte(int timeout_ms) {
    for (;;) {
        if (escape_pending.load()) return interrupted;
        // A wait for ever is made of short waits, so that an Esc posted by a signal that
        // arrived just before poll() is still seen promptly.
        pollfd p{input_fd, POLLIN, 0};
        int n = poll(&p, 1, timeout_ms < 0 ? 100 : timeout_ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            return input_end;
        }
        if (n == 0) {
            if (timeout_ms < 0) continue;
            return no_byte;
        }
        unsigned char byte = 0;
        ssize_t got = read(input_fd, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return input_end;
    }
}

// Scan code of a cursor or editing key from the final byte of "Esc [ ... X" or "Esc O X",
// or of "Esc [ n ~" from n; 0 for a sequence that has no DOS counterpart.
int scan_code_for_final(int final_byte) {
    switch (final_byte) {
    case 'A': return 72;  // up
    case 'B': return 80;  // down
    case 'C': return 77;  // right
    case 'D': return 75;  // left
    case 'H': return 71;  // home
    case 'F': return 79;  // end
    default: return 0;
    }
}

int scan_code_for_number(int number) {
    switch (number) {
    case 1: case 7: return 71;  // home
    case 2: return 82;          // insert
    case 3: return 83;          // delete
    case 4: case 8: return 79;  // end
    case 5: return 73;          // page up
    case 6: return 81;          // page down
    default: return 0;
    }
}

int translate_byte(int byte) { return byte == 127 ? 8 : byte; }

// What follows an Esc byte from a terminal. Returns the first code to give out (pushing
// any second one), or no_byte when the sequence means nothing here.
int decode_escape() {
    int next = read_byte(sequence_gap_ms);
    if (next == no_byte || next == input_end || next == interrupted) {
        if (next == input_end) ended = true;
        return 27;
    }
    if (next != '[' && next != 'O') {
        push_pending(translate_byte(next));  // Alt+key, or two keys typed at once
        return 27;
    }
    int number = 0;
    for (int i = 0; i < 16; ++i) {
        int b = read_byte(sequence_gap_ms);
        if (b < 0) {
            if (b == input_end) ended = true;
            return no_byte;
        }
        if (b >= '0' && b <= '9') {
            if (number < 1000) number = number * 10 + (b - '0');
            continue;
        }
        if (b == ';') continue;
        if (b < 0x40 || b > 0x7E) return no_byte;
        int code = b == '~' ? scan_code_for_number(number) : scan_code_for_final(b);
        if (code == 0) return no_byte;
        push_pending(code);
        return 0;
    }
    return no_byte;
}

}  // namespace

void prepare() {
    if (!handlers_installed) {
        handlers_installed = true;
        std::atexit(restore_at_exit);
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) install_signal(signal_number);
    }
    if (!probed) {
        probed = true;
        is_tty = isatty(input_fd) == 1;
    }
    try_raw();
}

void restore() {
    if (!raw_active) return;
    raw_active = 0;
    tcsetattr(raw_fd, TCSANOW, &saved_settings);
}

void restore_after_signal() {
    if (raw_active) tcsetattr(raw_fd, TCSANOW, &saved_settings);
}

bool is_terminal() { return isatty(input_fd) == 1; }

bool key_waiting() {
    prepare();
    if (escape_pending.load() || pending_count > 0 || ended) return true;
    if (!usable()) return false;
    pollfd p{input_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int read_key() {
    prepare();
    for (;;) {
        if (take_posted_escape()) return 27;
        if (pending_count > 0) return pop_pending();
        if (ended || !usable()) return end_of_input_key;
        int byte = read_byte(-1);
        if (byte == interrupted) continue;
        if (byte == input_end) {
            ended = true;
            continue;
        }
        if (!is_tty) return byte;
        // A NUL typed (Ctrl+@) is what a DOS getch gives for it, 0 and then 3, so that it is
        // never taken for the first half of a cursor key.
        if (byte == 0) {
            push_pending(3);
            return 0;
        }
        int code = byte == 27 ? decode_escape() : translate_byte(byte);
        if (code != no_byte) return code;
    }
}

void set_interrupt_posts_escape(bool post_escape) { interrupt_posts_escape.store(post_escape); }

bool escape_posted() { return escape_pending.load(); }

bool take_posted_escape() { return escape_pending.exchange(false); }

void use_descriptor(int fd) {
    restore();
    input_fd = fd;
    probed = false;
    ended = false;
    pending_count = 0;
}

}  // namespace platform::terminal
