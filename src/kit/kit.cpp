// The kit's operations: devices (detection, menu, the device record), the refresh
// measurement, the retrace timer, loading, playing and freeing modules, the play status and
// closing down.
//
// Three output devices exist. System audio: the platform's real-time audio output pulls
// the music from its own thread; the platform timer only runs the frame callback. No
// Sound: the platform timer runs the frame callback and then pulls one period of music
// into nothing, so the song advances in real time. WAV file: a virtual clock over the
// platform's stepped audio output; each play-status request is one timer period (frame
// callback, then that much music stepped out of the output and written to the file).
// Every device pulls through the player's render, and tells the player how far it has
// played, so the status and the syncs follow what is heard: the system output through
// what it holds ahead of each pull and, between pulls, the real-time clock read at every
// timer tick and status request; No Sound and the WAV file once their period is out. The
// WAV file's music is mixed ahead on the player's own thread, so the clock's caller only
// copies it out; the live devices pull in real time and mix each tick when it is needed.
//
// Everything the kit keeps between calls is one object, `state`, owned here.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <xmp.h>

#include "io/file.h"
#include "kit/kit.h"
#include "kit/menu.h"
#include "kit/player.h"
#include "kit/refresh_check.h"
#include "kit/song_check.h"
#include "kit/sync_scan.h"
#include "kit/wav_file.h"
#include "platform/audio.h"
#include "platform/timer.h"

namespace kit {

namespace {

constexpr int32_t retrace_millihertz = 70000;   // mode 0x13's refresh rate
// Mixing ahead needs a thread of its own; a build without threads mixes on the caller.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool can_read_ahead = false;
#else
constexpr bool can_read_ahead = true;
#endif
constexpr int32_t slowest_timer = 1000;         // 1 Hz .. 1 kHz are accepted
constexpr int32_t fastest_timer = 1000000;

const char* const format_name = "44100 Hz 16-bit stereo";

struct kit_state {
    std::string wav_path;                  // set by use_wav_output; survives set_defaults
    bool wav_muted = false;                // set by mute_wav_output; survives set_defaults
    int timer_keeps_rate = -1;             // set by assume_timer_rate; survives set_defaults
    int detected = device_none;
    bool system_audio_found = false;       // detection could open the system output
    int selected = device_none;            // device chosen by detection or the menu
    int in_use = device_none;              // device opened by init
    bool screen_sync = true;

    std::string name;                      // device record, kept alive here
    std::string card_name;
    const char* card_names[1] = {nullptr};
    device_record record = {"No Sound", card_names, 1, 0, 0, 0};

    wav_file wav;
    bool timer_running = false;            // the platform timer (live devices)
    int32_t period = retrace_millihertz;
    int64_t period_remainder = 0;          // frames owed to the next ticks, times period
    std::vector<int16_t> tick_buffer;      // one period of audio (No Sound, WAV file)

    std::vector<std::unique_ptr<module>> modules;
    module* playing = nullptr;
    play_handle handle = 0;                // handle of `playing`, 0 when nothing plays
    play_handle last_handle = 0;

    // Read from the timer thread.
    std::atomic<frame_callback> before_retrace{nullptr};
    int timer_steps = 1;                   // platform timer ticks to one retrace
    int timer_step = 0;                    // the timer thread's count within a retrace
    std::atomic<bool> silent_music{false};     // No Sound: the timer pulls the music
    std::atomic<bool> ahead{false};            // fast_forward: get_status alone moves the song

    // Declared after the modules, so that it is destroyed first: a process that ends
    // without closing the kit still stops the player's mixing thread before the modules
    // it plays are freed.
    player music;
};

// Replaced as a whole by reset(); the threads that read it (timer, audio output) have
// been stopped by close() before that.
std::unique_ptr<kit_state> state = std::make_unique<kit_state>();

// The audio output's pull callback.
void pull_music(int16_t* out, size_t frames) {
    if (state->ahead.load() && state->in_use != device_wav_file) {
        std::fill(out, out + frames * output_channels, int16_t{0});
        return;
    }
    state->music.render(out, frames, platform::audio_queued_frames());
}

constexpr platform::audio_format live_output{sample_rate, output_channels, platform::audio_clock::real_time};
constexpr platform::audio_format clocked_output{sample_rate, output_channels, platform::audio_clock::stepped};

// Frames of audio in the next timer period: 44100 / rate, the fractions carried over.
size_t frames_this_tick() {
    state->period_remainder += static_cast<int64_t>(sample_rate) * 1000;
    const int64_t frames = state->period_remainder / state->period;
    state->period_remainder -= frames * state->period;
    return static_cast<size_t>(frames);
}

// Makes the tick buffer one timer period long; returns its frames.
size_t size_tick_buffer() {
    const size_t frames = frames_this_tick();
    state->tick_buffer.resize(frames * output_channels);
    return frames;
}

// No Sound: one period of music into nothing, counted as heard at once.
void render_tick() {
    // Sized first: the buffer's address is taken only after the resize.
    const size_t frames = size_tick_buffer();
    state->music.render(state->tick_buffer.data(), frames, 0);
    state->music.heard(0);
}

// Platform timer thread: what the retrace interrupt did on the original machine. With the
// system output, the ticks it has played since its last pull are announced.
void on_timer() {
    if (frame_callback cb = state->before_retrace.load()) cb();
    if (state->ahead.load()) return;
    if (state->silent_music.load()) render_tick();
    else state->music.catch_up();
}

// With the system output the timer runs several times a retrace (up to 1 kHz): the ticks
// heard between the output's pulls (one buffer, about 23 ms apart) are announced within a
// millisecond of being heard, so that a sync's picture (the border) changes when its sound
// is heard, not up to a retrace later. The retrace callback still runs once a retrace.
void on_timer_step() {
    if (++state->timer_step >= state->timer_steps) {
        state->timer_step = 0;
        if (frame_callback cb = state->before_retrace.load()) cb();
    }
    if (!state->ahead.load()) state->music.catch_up();
}

void describe(const std::string& name, const std::string& card) {
    state->name = name;
    state->card_name = card;
    state->card_names[0] = state->card_name.c_str();
    state->record = device_record{state->name.c_str(), state->card_names, 1, 0, 0, 0};
}

std::vector<menu_entry> choosable_devices() {
    std::vector<menu_entry> list;
    if (state->system_audio_found) list.push_back({device_system_audio, "System audio output"});
    if (!state->wav_path.empty()) list.push_back({device_wav_file, "WAV file " + state->wav_path});
    list.push_back({device_no_sound, "No Sound"});
    return list;
}

module* find_module(const module* m) {
    for (auto& owned : state->modules)
        if (owned.get() == m) return owned.get();
    return nullptr;
}

void stop_playing() {
    state->music.stop();
    state->playing = nullptr;
    state->handle = 0;
}

}  // namespace

void use_wav_output(const char* path) { state->wav_path = path ? path : ""; }

void mute_wav_output(bool on) { state->wav_muted = on; }

bool plays_muted() { return state->wav_muted && state->in_use == device_wav_file; }

int wav_output_error() { return state->wav.error(); }

void assume_timer_rate(int kept) { state->timer_keeps_rate = kept < 0 ? -1 : kept > 0 ? 1 : 0; }

void set_defaults() {
    state->detected = device_none;
    state->system_audio_found = false;
    state->selected = device_none;
    state->screen_sync = true;
}

int detect() {
    // With a WAV file asked for, the system output is not probed: the capture tool stays
    // off the audio hardware.
    state->system_audio_found = state->wav_path.empty() && platform::audio_probe(live_output);
    if (!state->wav_path.empty()) state->detected = device_wav_file;
    else if (state->system_audio_found) state->detected = device_system_audio;
    else state->detected = device_none;
    state->selected = state->detected;
    return ok;
}

int detected_device() { return state->detected; }

int setup_menu() {
    const std::vector<menu_entry> list = choosable_devices();
    size_t first = list.size() - 1;   // No Sound unless detection found something
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].number == state->selected) first = i;
    int chosen = device_no_sound;
    if (run_menu(list, first, &chosen) == 0) return 0;
    state->selected = chosen;
    return 1;
}

int measure_refresh(int32_t* period) {
    if (!period) return err_bad_argument;
    *period = retrace_millihertz;
    if (state->selected == device_wav_file) {
        state->screen_sync = true;   // the virtual clock keeps any rate
        return ok;
    }
    if (state->timer_keeps_rate >= 0) {
        state->screen_sync = state->timer_keeps_rate > 0;
        return ok;
    }
    // Tries of ten ticks (about 140 ms each) of a 70 Hz timer on the steady clock, as the
    // live timer thread runs them, judged by refresh_check.h: a busy machine's stalls do
    // not count against the timer, a timer late try after try does.
    using clock = std::chrono::steady_clock;
    const auto tick = std::chrono::nanoseconds(1000000000LL * 1000 / retrace_millihertz);
    clock::time_point start;
    const bool keeps_time = timer_keeps_time(
        [&](int, int i) {
            if (i == 0) start = clock::now();
            const auto due = start + tick * (i + 1);
            std::this_thread::sleep_until(due);
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - due).count());
        },
        tick.count());
    state->screen_sync = clock::is_steady && keeps_time;
    return ok;
}

bool screen_sync() { return state->screen_sync; }

int init() {
    int result = ok;
    int wanted = state->selected == device_none ? device_no_sound : state->selected;
    if (wanted == device_system_audio) {
        if (platform::audio_open(live_output, pull_music)) {
            state->in_use = device_system_audio;
            describe(std::string("System audio output (") + platform::audio_driver() + ")", format_name);
            return ok;
        }
        result = err_device_start;
    } else if (wanted == device_wav_file) {
        if (!state->wav_path.empty() && state->wav.open(state->wav_path.c_str(), sample_rate, output_channels)) {
            if (platform::audio_open(clocked_output, pull_music)) {
                state->in_use = device_wav_file;
                describe("WAV file writer", std::string(format_name) + " to " + state->wav_path);
                return ok;
            }
            state->wav.finish();
        }
        result = err_device_start;
    } else if (wanted != device_no_sound) {
        result = err_bad_device;
    }
    // No Sound, also where the chosen output could not be opened.
    state->in_use = device_no_sound;
    describe("No Sound", std::string("silent, ") + format_name + " on the timer");
    return result;
}

const device_record& device() { return state->record; }

int load_module(const char* name, int, module** out) {
    if (!name || !out) return err_bad_argument;
    // A regular file only, and not past the limit (a named pipe would wait for ever).
    const file_bytes song = read_file(name, SIZE_MAX, song_size_limit);
    if (song.failure) return err_open_file;

    auto m = std::make_unique<module>();
    if (const int error = load_module_bytes(song.bytes, *m); error != ok) return error;
    *out = m.get();
    state->modules.push_back(std::move(m));
    return ok;
}

int start_timer(int32_t period, frame_callback callback) {
    if (period < slowest_timer || period > fastest_timer) return err_bad_period;
    if (state->timer_running) return err_timer_running;
    state->period = period;
    state->period_remainder = 0;
    state->before_retrace.store(callback);
    if (state->in_use == device_wav_file) return ok;   // stepped by get_status
    state->silent_music.store(state->in_use != device_system_audio);
    if (state->in_use == device_system_audio) {
        state->timer_steps = std::max<int32_t>(1, fastest_timer / period);
        state->timer_step = state->timer_steps - 1;   // the first tick is a retrace
        platform::timer_start(on_timer_step, period * state->timer_steps);
    } else {
        platform::timer_start(on_timer, period);
    }
    state->timer_running = true;
    return ok;
}

play_handle play(module* m, int) {
    module* found = find_module(m);
    if (!found) return 0;
    stop_playing();
    const bool wav = state->in_use == device_wav_file;
    // Muted, a tick costs the caller a few microseconds: not worth a thread of its own.
    const bool muted = wav && state->wav_muted;
    if (state->music.start(found, can_read_ahead && wav && !muted, muted) != ok) return 0;
    state->playing = found;
    state->handle = ++state->last_handle;
    return state->handle;
}

int follow_trial(module* m, std::shared_ptr<song_trial> trial) {
    module* found = find_module(m);
    if (!found) return err_bad_module_handle;
    if (state->playing == found) return err_already_playing;
    found->trial = std::move(trial);
    found->refused.store(false);
    return ok;
}

std::string song_refusal() {
    module* m = state->playing;
    if (!m || !m->refused.load()) return {};   // set only where the module follows a trial
    return trial_refusal(*m->trial);
}

int set_sync_callback(play_handle handle, sync_callback callback) {
    if (handle == 0 || handle != state->handle) return err_bad_handle;
    state->music.set_sync_callback(callback);
    return ok;
}

int get_status(play_handle handle, play_status* out) {
    if (handle == 0 || handle != state->handle) return err_bad_handle;
    if (!out) return err_bad_argument;
    if (state->in_use == device_wav_file) {
        // One timer period on the virtual clock: the retrace callback, then the music.
        if (frame_callback cb = state->before_retrace.load()) cb();
        const size_t frames = size_tick_buffer();
        const size_t played = platform::audio_step(state->tick_buffer.data(), frames);
        state->music.heard(platform::audio_queued_frames());
        if (!state->wav_muted) state->wav.write(state->tick_buffer.data(), played);
    } else if (state->ahead.load()) {
        render_tick();
    } else if (state->in_use == device_system_audio) {
        state->music.catch_up();
    }
    *out = state->music.status();
    return ok;
}

void stop(module* m) {
    if (m && m == state->playing) stop_playing();
}

int free_module(module* m) {
    module* found = find_module(m);
    if (!found) return err_bad_module_handle;
    if (found == state->playing) stop_playing();
    state->modules.erase(std::remove_if(state->modules.begin(), state->modules.end(),
                                       [found](const std::unique_ptr<module>& p) { return p.get() == found; }),
                        state->modules.end());
    return ok;
}

void fast_forward(bool on) { state->ahead.store(on); }

void close() {
    state->ahead.store(false);
    if (state->timer_running) platform::timer_stop();
    state->timer_running = false;
    state->before_retrace.store(nullptr);
    state->silent_music.store(false);
    platform::audio_close();
    stop_playing();
    state->music.set_sync_callback(nullptr);
    state->wav.finish();
    state->in_use = device_none;
}

void reset() {
    close();
    state = std::make_unique<kit_state>();
}

}  // namespace kit
