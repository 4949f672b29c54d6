// The signal handler writes two flags and nothing else.
#include "interrupt.h"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace capture {

namespace {

volatile std::sig_atomic_t first_signal = 0;
volatile std::sig_atomic_t signals_seen = 0;

extern "C" void note_signal(int sig) {
    if (first_signal == 0) first_signal = sig;
    // The handler blocks both signals while it runs, so this is the only writer.
    signals_seen = signals_seen + 1;
}

}  // namespace

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The terminal closed or the connection dropped: as SIGTERM.
    sigaction(SIGHUP, &action, nullptr);
}

int interrupt_signal() { return first_signal; }
int interrupt_count() { return signals_seen; }
bool interrupt_drops_video() { return (first_signal != 0 && first_signal != SIGINT) || signals_seen > 1; }

const char* signal_name(int sig) {
    return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "a signal";
}

void end_by_signal(int sig) {
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    std::_Exit(128 + sig);   // not reached: the default action ends the process
}

}  // namespace capture
