/*
 * Answers the kit calls from values the tests set through fake_kit, and plays no sound. Many of
 * the calls add their name to call_log, so a test can check what was called and in which order.
 * get_status is not logged: it counts polls and steps through the script. This state is shared by
 * the whole file and outlives a test, so reset() has to run between tests.
 */
#include "fake_kit.h"
#include "kit/song_check.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::vector<fake_kit::script_entry> script;
int detected = kit::device_system_audio;
int menu_result = 1;
bool synced = true;
int status_error = 0;
int poll_count = 0;
std::function<void(int)> poll_hook;
std::vector<std::string> call_log;

// Out of line: inlined into the demo's own lambdas, the copy of a literal longer than a
// short string trips a false -Wstringop-overread in GCC 12.
[[gnu::noinline]] void log_call(const char* name) { call_log.emplace_back(name); }
const char* const card_names[] = {"test card"};
const kit::device_record record = {"Test output", card_names, 1, 0x220, 7, 1};
// Just a non-null address to hand out as a module; it points at an int, so nothing may read
// through it.
kit::module* const the_module = reinterpret_cast<kit::module*>(&poll_count);

}  // namespace

namespace fake_kit {

void reset() {
    // The script is empty until this runs, and get_status needs at least one entry.
    script = {{0, 32}};
    detected = kit::device_system_audio;
    menu_result = 1;
    synced = true;
    status_error = 0;
    poll_count = 0;
    poll_hook = nullptr;
    call_log.clear();
}
void set_script(std::vector<script_entry> entries) { script = std::move(entries); }
void set_detected(int device) { detected = device; }
void set_menu_result(int result) { menu_result = result; }
void set_screen_sync(bool s) { synced = s; }
void set_status_error(int error) { status_error = error; }
void on_poll(std::function<void(int)> hook) { poll_hook = std::move(hook); }
int polls() { return poll_count; }
const std::vector<std::string>& calls() { return call_log; }

}  // namespace fake_kit

namespace kit {

void set_defaults() { log_call("set_defaults"); }
int detect() { log_call("detect"); return 0; }
int detected_device() { return detected; }
int setup_menu() { log_call("setup_menu"); return menu_result; }
int measure_refresh(int32_t* period) { log_call("measure_refresh"); *period = 70000; return 0; }
bool screen_sync() { return synced; }
int init() { log_call("init"); return 0; }
const device_record& device() { return record; }
song_check judge_song(std::span<const uint8_t>, double, bool) { return {true, "", "", nullptr}; }
song_check judge_song_ahead(std::span<const uint8_t>, double, bool) { return {true, "", "", nullptr}; }
bool trial_reaches(song_trial&, int64_t) { return true; }
std::string trial_refusal(song_trial&) { return {}; }
int follow_trial(module*, std::shared_ptr<song_trial>) { return 0; }
std::string song_refusal() { return {}; }
int load_module(const char*, int, module** out) { log_call("load_module"); *out = the_module; return 0; }
// The callback is dropped, so no frame is ever driven from here.
int start_timer(int32_t, frame_callback) { log_call("start_timer"); return 0; }
play_handle play(module*, int) { log_call("play"); return 1; }
int set_sync_callback(play_handle, sync_callback) { log_call("set_sync_callback"); return 0; }
int get_status(play_handle, play_status* out) {
    // The poll is counted before the hook runs, so polls() inside the hook for poll 0 gives 1. The
    // hook comes before the error check and the script lookup, so what it sets applies to this
    // same poll.
    int n = poll_count++;
    if (poll_hook) poll_hook(n);
    // On an error *out is left as it was.
    if (status_error) return status_error;
    // The last entry repeats: with two entries, polls 0, 1, 2 give entries 0, 1, 1.
    const auto& e = script[static_cast<size_t>(n) < script.size() ? n : script.size() - 1];
    *out = play_status{e.position, e.position, e.row, 0};
    return 0;
}
void stop(module*) { log_call("stop"); }
int free_module(module*) { log_call("free_module"); return 0; }
void close() { log_call("close"); }
void fast_forward(bool on) { call_log.push_back(on ? "fast_forward on" : "fast_forward off"); }
[[noreturn]] void error_exit(int error) {
    std::fprintf(stderr, "MIDAS Error: %s\n", error_message(error));
    std::exit(255);
}
const char* error_message(int) { return "Test error"; }
void use_wav_output(const char*) {}
void mute_wav_output(bool) {}
bool plays_muted() { return false; }

}  // namespace kit
