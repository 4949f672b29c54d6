// Start-up of every program, run before main (and before the other constructors).
#include "platform/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/terminal.h"

namespace platform {

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_actions[sizeof fatal_signals / sizeof fatal_signals[0]];

const char* signal_words(int signal_number) {
    switch (signal_number) {
    case SIGSEGV: return "SIGSEGV (a memory fault)";
    case SIGBUS: return "SIGBUS (a bus error)";
    case SIGFPE: return "SIGFPE (an arithmetic fault)";
    case SIGILL: return "SIGILL (an illegal instruction)";
    case SIGABRT: return "SIGABRT (the program aborted)";
    default: return "a fatal signal";
    }
}

void write_text(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Only async-signal-safe calls: tcsetattr (in the terminal's restore), write, sigaction,
// raise.
void on_fatal_signal(int signal_number, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    terminal::restore_after_signal();
    write_text(program_invocation_short_name);
    write_text(": stopped by signal ");
    write_text(signal_words(signal_number));
    write_text("; the terminal's settings have been given back\n");
    size_t i = 0;
    while (i < sizeof fatal_signals / sizeof fatal_signals[0] && fatal_signals[i] != signal_number) ++i;
    const struct sigaction& before = previous_actions[i];
    errno = saved_errno;
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(signal_number, info, context);
        return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler != nullptr) {
        before.sa_handler(signal_number);
        return;
    }
    // The default action: a fault comes back when the handler returns (the faulting
    // instruction runs again), a signal sent from outside is raised again.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

}  // namespace

void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is `fd` itself, the ones below being open by now.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

void report_fatal_signals() {
    for (size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
        sigaction(fatal_signals[i], &action, &previous_actions[i]);
    }
}

namespace {

__attribute__((constructor(101))) void start_process() {
    open_closed_standard_descriptors();
    report_fatal_signals();
}

}  // namespace

}  // namespace platform
