// The audio seam's live back-end: SDL2's default output, pulled from SDL's audio thread.
// SDL converts to the hardware's format where it differs, so the callback always fills
// the format asked for. Only real-time outputs exist here.
#include "platform/audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "platform/sdl_backend.h"

namespace platform {

namespace {

SDL_AudioDeviceID device = 0;
bool subsystem_up = false;
audio_pull pull_from = nullptr;
int frame_bytes = 4;
size_t buffer_frames_in_use = 0;
size_t frames_ahead = 0;   // what the output holds ahead of a pull: see output_frames()
int rate_in_use = 0;
std::string driver_name;

// Small buffers keep the time between mixing a tick and hearing it short.
constexpr Uint16 buffer_frames = 1024;

void SDLCALL fill(void*, Uint8* stream, int len) {
    pull_from(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / static_cast<size_t>(frame_bytes));
}

bool start_subsystem() {
    if (subsystem_up) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_up = true;
    return true;
}

void stop_subsystem() {
    if (!subsystem_up) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_up = false;
}

SDL_AudioDeviceID open_device(const audio_format& format, bool with_callback, SDL_AudioSpec* have) {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = format.rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = static_cast<Uint16>(
        sdl::buffer_frames_for(SDL_GetCurrentAudioDriver(), buffer_frames, format.rate, std::getenv("PULSE_LATENCY_MSEC")));
    want.callback = with_callback ? fill : nullptr;
    return SDL_OpenAudioDevice(nullptr, 0, &want, have, 0);
}

// Standard error sent to /dev/null while it lives. The sound libraries under SDL report
// every back-end they try and fail on.
class quiet_stderr {
public:
    quiet_stderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~quiet_stderr() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

bool usable(const audio_format& format) {
    return format.clock == audio_clock::real_time && format.rate > 0 && format.channels > 0 && format.channels <= 8;
}

}  // namespace

namespace sdl {

// How much the output holds ahead of what the callback fills, from how SDL's drivers set
// up their outputs (SDL 2.26), in frames of `rate`. SDL runs the callback once the buffer
// before has been handed on, so what the callback fills is heard after what the output
// holds then.
// - pulseaudio: SDL asks for a stream whose whole latency (the stream's buffer and the
//   sink's) is one callback buffer (tlength, with PA_STREAM_ADJUST_LATENCY); libpulse
//   takes the length from PULSE_LATENCY_MSEC instead when that is a positive number of
//   milliseconds. The server asks for more in pieces of minreq (a quarter of tlength, at
//   most 20 ms) and SDL writes each buffer as it is asked for. A buffer of whole pieces
//   (buffer_frames_for) leaves the stream full when the callback runs; otherwise the
//   server has on average asked for half a piece more than the last buffer gave, and that
//   part of the stream is empty.
// - others (ALSA: two periods of one buffer each, one of them still playing): one buffer.
namespace {

bool is_pulseaudio(const char* driver) { return driver && std::strcmp(driver, "pulseaudio") == 0; }

// The stream length libpulse takes from PULSE_LATENCY_MSEC, in frames; 0 when it takes none.
size_t pulse_latency_frames(const char* pulse_latency_ms, int rate) {
    if (!pulse_latency_ms) return 0;
    char* end = nullptr;
    const unsigned long ms = std::strtoul(pulse_latency_ms, &end, 10);
    if (end == pulse_latency_ms || *end != 0 || ms == 0 || ms >= 100'000) return 0;
    return static_cast<size_t>(ms * static_cast<unsigned long>(rate) / 1000);
}

// The server's piece (minreq) for a stream of `tlength` frames.
size_t pulse_piece(size_t tlength, int rate) { return std::min(tlength / 4, static_cast<size_t>(rate) / 50); }

}  // namespace

size_t buffer_frames_for(const char* driver, size_t usual, int rate, const char* pulse_latency_ms) {
    const size_t tlength = is_pulseaudio(driver) ? pulse_latency_frames(pulse_latency_ms, rate) : 0;
    if (tlength == 0) return usual;
    const size_t piece = pulse_piece(tlength, rate);
    if (piece == 0) return usual;
    const size_t pieces = std::max<size_t>(1, (usual + piece / 2) / piece);
    return std::min<size_t>(pieces * piece, 32768);
}

size_t output_frames(const char* driver, size_t buffer, int rate, const char* pulse_latency_ms) {
    if (!is_pulseaudio(driver)) return buffer;
    size_t tlength = pulse_latency_frames(pulse_latency_ms, rate);
    if (tlength == 0) tlength = buffer;
    const size_t minreq = pulse_piece(tlength, rate);
    if (minreq == 0 || buffer % minreq == 0) return tlength;
    return tlength - minreq / 2;
}

}  // namespace sdl

bool audio_probe(const audio_format& format) {
    if (!usable(format)) return false;
    if (device) return true;
    quiet_stderr quiet;
    if (!start_subsystem()) return false;
    SDL_AudioSpec have;
    SDL_AudioDeviceID probe = open_device(format, false, &have);
    if (probe == 0) {
        stop_subsystem();
        return false;
    }
    SDL_CloseAudioDevice(probe);
    return true;
}

bool audio_open(const audio_format& format, audio_pull pull) {
    if (device) audio_close();
    if (!usable(format) || !pull) return false;
    if (!start_subsystem()) return false;
    pull_from = pull;
    frame_bytes = format.channels * static_cast<int>(sizeof(int16_t));
    SDL_AudioSpec have;
    device = open_device(format, true, &have);
    if (device == 0) {
        stop_subsystem();
        return false;
    }
    buffer_frames_in_use = have.samples;
    rate_in_use = have.freq;
    const char* name = SDL_GetCurrentAudioDriver();
    frames_ahead = sdl::output_frames(name, buffer_frames_in_use, have.freq, std::getenv("PULSE_LATENCY_MSEC"));
    driver_name = std::string("SDL ") + (name ? name : "unknown");
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void audio_close() {
    if (device) SDL_CloseAudioDevice(device);   // waits for the audio thread to finish
    device = 0;
    buffer_frames_in_use = 0;
    frames_ahead = 0;
    driver_name.clear();
    stop_subsystem();
}

const char* audio_driver() { return driver_name.c_str(); }

// SDL2 tells neither how far the hardware is behind nor how long its own mixing takes, so
// the figure is what its driver was set up to hold (output_frames). The window's picture
// reaches the screen some time after it changes; that much less is counted, so that the
// status and the syncs change the picture when the sound is heard.
size_t audio_queued_frames() {
    if (!device) return 0;
    const int64_t picture = sdl::picture_delay() / 1000 * rate_in_use / 1'000'000;
    const int64_t ahead = static_cast<int64_t>(frames_ahead) - picture;
    return ahead > 0 ? static_cast<size_t>(ahead) : 0;
}

size_t audio_step(int16_t*, size_t) { return 0; }

}  // namespace platform
