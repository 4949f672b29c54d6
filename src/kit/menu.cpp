// The sound set-up menu: a list of devices on standard output, keys read from the terminal
// keyboard (which owns the terminal's raw mode and gives it back on every way out).
#include "kit/menu.h"

#include <cstdio>

#include "platform/terminal.h"

namespace kit {

namespace {

constexpr int key_enter = 13, key_line_feed = 10, key_escape = 27, key_extended = 0;
// Scan codes that follow key_extended: up and left move up the list, down and right down.
constexpr int scan_up = 72, scan_left = 75, scan_right = 77, scan_down = 80;

void show_pick(const menu_entry& e) {
    std::printf("\r\033[KDevice: %d  %s", e.number, e.name.c_str());
    std::fflush(stdout);
}

// Moves the pick for `key`, with `scan` the second code of an extended key (an arrow key
// wraps round the list, a digit picks the entry with that number when there is one).
// False for a key that means nothing here.
bool move_pick(int key, int scan, const std::vector<menu_entry>& entries, size_t& pick) {
    if (key == key_extended) {
        if (scan == scan_up || scan == scan_left) {
            pick = pick == 0 ? entries.size() - 1 : pick - 1;
        } else if (scan == scan_down || scan == scan_right) {
            pick = pick + 1 == entries.size() ? 0 : pick + 1;
        } else {
            return false;
        }
        return true;
    }
    if (key < '0' || key > '9') return false;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].number == key - '0') pick = i;
    return true;
}

}  // namespace

int run_menu(const std::vector<menu_entry>& entries, size_t first, int* chosen) {
    namespace terminal = platform::terminal;
    if (entries.empty()) return 0;
    size_t pick = first < entries.size() ? first : 0;
    if (!terminal::is_terminal()) {
        std::printf("Sound set-up: standard input is not a terminal, using %d %s\n",
                    entries[pick].number, entries[pick].name.c_str());
        std::fflush(stdout);
        *chosen = entries[pick].number;
        return 1;
    }

    std::printf("Sound set-up\n\n");
    for (const menu_entry& e : entries) std::printf("  %d  %s\n", e.number, e.name.c_str());
    std::printf("\nArrow keys or a number choose, Enter confirms, Esc leaves.\n");
    terminal::prepare();
    show_pick(entries[pick]);
    int result = 1;
    for (;;) {
        // The end of input reads as Enter, and so confirms.
        const int key = terminal::read_key();
        if (key == key_escape) {
            result = 0;
            break;
        }
        if (key == key_enter || key == key_line_feed) break;
        // The second code of an extended key; an Esc there (one posted by Ctrl+C in
        // between) still leaves.
        const int scan = key == key_extended ? terminal::read_key() : 0;
        if (key == key_extended && scan == key_escape) {
            result = 0;
            break;
        }
        if (move_pick(key, scan, entries, pick)) show_pick(entries[pick]);
    }
    // The terminal as it was before the menu; the show's keyboard takes it again when it
    // first reads.
    terminal::restore();
    std::printf("\n");
    std::fflush(stdout);
    if (result == 1) *chosen = entries[pick].number;
    return result;
}

}  // namespace kit
