// The sound set-up menu on the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kit {

struct menu_entry {
    int number;          // device number, also the number key that picks it
    std::string name;
};

// Shows the choosable devices with `entries[first]` picked. Arrow keys or a device's
// number move the pick, Enter (or the end of input) confirms, Esc leaves. Returns 1 and
// the picked device number in `chosen`, or 0 when left with Esc. When standard input is
// not a terminal the picked entry is taken at once and a line says so. The terminal's
// mode is restored on every way out, signals included.
int run_menu(const std::vector<menu_entry>& entries, size_t first, int* chosen);

}  // namespace kit
