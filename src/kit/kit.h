// The music and sound-device kit: sound-device detection and set-up menu, refresh
// measurement, XM loading and playback over libxmp, a retrace-rate timer with a per-tick
// callback, sync commands (XM effect W) delivered to a callback, play status and the
// error exit. Every operation that can fail returns an error number, 0 for success.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kit {

// Device numbers. 0 and 4 are the devices found by detection (the set-up menu is then
// skipped); 5 plays silently on the timer.
enum device_number : int {
    device_none = -1,
    device_system_audio = 0,   // the platform's real-time audio output (SDL's default)
    device_wav_file = 4,       // writes what is heard to a WAV file, on a virtual clock
    device_no_sound = 5,
};

struct device_record {
    const char* name;                 // "Using %s"
    const char* const* card_names;    // entry card_type - 1 names the card type
    int32_t card_type;                // 1-based
    uint32_t port;
    int32_t irq;
    int32_t dma;
};

struct play_status {
    uint32_t position;   // index into the order list
    uint32_t pattern;    // pattern number at that position
    uint32_t row;        // row within that pattern
    uint32_t sync;       // value of the most recent sync command heard
};

struct module;           // a loaded song
using play_handle = int32_t;
using frame_callback = void (*)();
using sync_callback = void (*)(uint32_t value, uint32_t position, uint32_t row);

// Set-up and detection.
void set_defaults();
int detect();                          // result not looked at; see detected_device()
int detected_device();                 // device_number, or -1
int setup_menu();                      // non-zero when confirmed, 0 when left with Esc

// Refresh: the period is handed unchanged to start_timer; it is expressed as the timer's
// rate in thousandths of a hertz (70000 for mode 0x13's 70 Hz). screen_sync() is false when
// a timer at that rate could not be kept (the period then still stands for 70 Hz).
int measure_refresh(int32_t* period);
bool screen_sync();
// Where the platform's timer is known to keep its rate or not (a web page's timer runs the
// ticks due on the page's clock, so it cannot drift or fall behind), measure_refresh takes
// that answer instead of measuring: 1 kept, 0 not kept, -1 measured (the default). Like
// use_wav_output it survives set_defaults.
void assume_timer_rate(int kept);

int init();
const device_record& device();

int load_module(const char* name, int to_device, module** out);
int start_timer(int32_t period, frame_callback before_retrace);
play_handle play(module* m, int extra_channels);
int set_sync_callback(play_handle handle, sync_callback callback);
int get_status(play_handle handle, play_status* out);
void stop(module* m);
int free_module(module* m);
void close();

// Playing ahead to a later point of the song, in silence and as fast as the caller polls:
// while on, each get_status is one timer period of music mixed and thrown away, heard at
// once (the steps of the WAV-file device, without the file), and nothing else moves the
// song: a live output plays silence and the timer only runs the frame callback. Turned
// off, the device plays on from where the song has got to. The WAV-file device, whose
// clock is virtual anyway, ignores it.
void fast_forward(bool on);

// Everything back to how a fresh process finds the kit: closed, every module freed, no
// WAV file asked for. For tests and tools that run the kit more than once.
void reset();

// Closes the kit, writes "MIDAS Error: <message>\n" to standard error, exits with 255.
[[noreturn]] void error_exit(int error);
const char* error_message(int error);

// Error numbers the callers and tests name. Numbers 0 .. error_count - 1 have a message.
enum error_number : int {
    ok = 0,
    err_out_of_memory = 2,
    err_open_file = 7,            // "Unable to open file"
    err_bad_module = 13,          // "Invalid module file"
    err_no_positions = 19,        // "Module has no positions": an empty order list
    err_device_start = 22,        // the output device could not be opened
    err_no_device = 23,           // no output device in use (init not called)
    err_bad_device = 24,
    err_timer_running = 28,
    err_bad_period = 30,
    err_bad_handle = 33,          // play handle not the one playing
    err_already_playing = 35,
    err_bad_module_handle = 38,   // module pointer not loaded by this kit
    err_bad_argument = 42,
};
constexpr int error_count = 44;

// For the capture tool: detection finds the WAV-file device, which writes 16-bit stereo
// 44100 Hz audio to `path` and runs on a virtual clock over the platform's stepped audio
// output (every get_status advances it by one timer period, runs the timer callback once
// and steps exactly that much audio out of the output, 630 frames at 70 Hz). The file's header is completed by close (and so by error_exit).
// Call before set_defaults; nullptr turns the WAV-file device off again.
void use_wav_output(const char* path);
// For a capture that writes no sound: the WAV-file device follows the song with every
// channel muted, on the caller's thread, and writes nothing. The library then has no
// samples to mix, while its ticks, and so the play status and the syncs, are the ones the
// sound would have had (the song's course never depends on what its voices sound like).
// Call before play; like use_wav_output it survives set_defaults.
void mute_wav_output(bool on);
// Whether the music is played muted: the WAV-file device in use (after init), muted.
bool plays_muted();
// A song played while its trial runs (judge_song_ahead, song_check.h): each tick of `m` is
// played only once the trial has played well past it, waiting for it where it has not, and
// a refusal the trial comes to ends the song there, which song_refusal() then says. Call
// before play. Best where the ticks are played on the caller's own thread (a muted WAV-file
// device), as the waits then fall on the caller.
struct song_trial;
int follow_trial(module* m, std::shared_ptr<song_trial> trial);
// Why the song playing was ended by its trial; "" while nothing has.
std::string song_refusal();
// The reason (an errno value) the WAV file could not be written in full, once a write, the
// seek to its header or its close has failed; 0 while all is well.
int wav_output_error();

// Output format everywhere.
constexpr int sample_rate = 44100;
constexpr int output_channels = 2;   // 16-bit signed samples, interleaved left, right

}  // namespace kit
