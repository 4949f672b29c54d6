// A scripted stand-in for the music kit: detection, menu and refresh results are set by
// the test, and every status request returns the next entry of a script of song states.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace fake_kit {

struct script_entry {
    uint32_t position, row;
};

void reset();
void set_script(std::vector<script_entry> entries);  // the last entry repeats
void set_detected(int device);
void set_menu_result(int result);
void set_screen_sync(bool sync);
void set_status_error(int error);                    // every status request fails with it
// Called at every status request, before it answers, with the request's number (from 0).
void on_poll(std::function<void(int)> hook);
int polls();
// The kit operations in the order they were called.
const std::vector<std::string>& calls();

}  // namespace fake_kit
