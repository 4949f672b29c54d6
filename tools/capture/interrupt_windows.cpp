// Ctrl+C, Ctrl+Break and the console's closing during a capture on Windows: the console's
// control handler, which runs on a thread of its own, notes them as SIGINT (Ctrl+C,
// Ctrl+Break) or SIGTERM (the console closed, the user logging off, the system shutting
// down), and the capture handles them as on Linux.
#include "interrupt.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace capture {

namespace {

std::atomic<int> first_signal{0};
std::atomic<int> signals_seen{0};

BOOL WINAPI note_control(DWORD event) {
    const int sig = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    int none = 0;
    first_signal.compare_exchange_strong(none, sig);
    signals_seen.fetch_add(1);
    if (sig == SIGTERM) {
        // Windows ends the process once this returns from a closing console: give the capture
        // the few seconds it has to remove its temporary files.
        Sleep(4000);
    }
    return TRUE;
}

}  // namespace

void catch_interrupts() { SetConsoleCtrlHandler(note_control, TRUE); }

int interrupt_signal() { return first_signal.load(); }
int interrupt_count() { return signals_seen.load(); }
bool interrupt_drops_video() { return first_signal.load() == SIGTERM || signals_seen.load() > 1; }

const char* signal_name(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "a signal"; }

void end_by_signal(int sig) {
    std::fflush(nullptr);
    // The status a console program ended by Ctrl+C has on Windows (STATUS_CONTROL_C_EXIT),
    // which cmd and PowerShell report as such.
    (void)sig;
    ExitProcess(0xC000013A);
}

}  // namespace capture
