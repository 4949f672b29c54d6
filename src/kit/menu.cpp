// The sound set-up menu: a list of devices on standard output, keys read from the terminal
// without line buffering or echo.
#include "kit/menu.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace kit {

namespace {

constexpr int key_enter = 1000, key_escape = 1001, key_up = 1002, key_down = 1003, key_end = 1004,
              key_other = 1005;

// The terminal's mode before the menu changed it; the signal handler restores it too.
struct termios saved_mode;
volatile sig_atomic_t mode_changed = 0;
const int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction saved_actions[4];

void restore_mode() {
    if (mode_changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    mode_changed = 0;
}

void on_signal(int sig) {
    restore_mode();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Key-by-key input for as long as it lives.
class raw_terminal {
public:
    raw_terminal() {
        if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
        for (size_t i = 0; i < 4; ++i) {
            struct sigaction sa = {};
            sa.sa_handler = on_signal;
            sigemptyset(&sa.sa_mask);
            sigaction(handled_signals[i], &sa, &saved_actions[i]);
        }
        struct termios raw = saved_mode;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        mode_changed = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    ~raw_terminal() {
        restore_mode();
        for (size_t i = 0; i < 4; ++i) sigaction(handled_signals[i], &saved_actions[i], nullptr);
    }
};

bool byte_within(int ms, unsigned char* c) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    return read(STDIN_FILENO, c, 1) == 1;
}

// One key: a digit as itself ('0'..'9'), or one of the key_ codes above. An Esc followed
// at once by '[' or 'O' starts a cursor key's sequence, not Esc.
int read_menu_key() {
    unsigned char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n <= 0) return key_end;
    if (c == '\r' || c == '\n') return key_enter;
    if (c >= '0' && c <= '9') return c;
    if (c != 27) return key_other;
    unsigned char next;
    if (!byte_within(30, &next)) return key_escape;
    if (next != '[' && next != 'O') return key_escape;   // Esc, then some other key
    unsigned char code;
    if (!byte_within(30, &code)) return key_other;
    switch (code) {
    case 'A': case 'D': return key_up;
    case 'B': case 'C': return key_down;
    default: return key_other;
    }
}

void show_pick(const menu_entry& e) {
    std::printf("\r\033[KDevice: %d  %s", e.number, e.name.c_str());
    std::fflush(stdout);
}

}  // namespace

int run_menu(const std::vector<menu_entry>& entries, size_t first, int* chosen) {
    if (entries.empty()) return 0;
    size_t pick = first < entries.size() ? first : 0;
    if (!isatty(STDIN_FILENO)) {
        std::printf("Sound set-up: standard input is not a terminal, using %d %s\n",
                    entries[pick].number, entries[pick].name.c_str());
        std::fflush(stdout);
        *chosen = entries[pick].number;
        return 1;
    }

    std::printf("Sound set-up\n\n");
    for (const menu_entry& e : entries) std::printf("  %d  %s\n", e.number, e.name.c_str());
    std::printf("\nArrow keys or a number choose, Enter confirms, Esc leaves.\n");
    raw_terminal terminal;
    show_pick(entries[pick]);
    for (;;) {
        int key = read_menu_key();
        if (key == key_escape) {
            std::printf("\n");
            return 0;
        }
        if (key == key_enter || key == key_end) break;
        if (key == key_up) pick = pick == 0 ? entries.size() - 1 : pick - 1;
        else if (key == key_down) pick = pick + 1 == entries.size() ? 0 : pick + 1;
        else if (key >= '0' && key <= '9') {
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].number == key - '0') pick = i;
        } else {
            continue;
        }
        show_pick(entries[pick]);
    }
    std::printf("\n");
    std::fflush(stdout);
    *chosen = entries[pick].number;
    return 1;
}

}  // namespace kit
