// The audio seam's live back-end: SDL2's default output, pulled from SDL's audio thread.
// SDL converts to the hardware's format where it differs, so the callback always fills
// the format asked for. Only real-time outputs exist here.
#include "platform/audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <SDL.h>

namespace platform {

namespace {

SDL_AudioDeviceID device = 0;
bool subsystem_up = false;
audio_pull pull_from = nullptr;
int frame_bytes = 4;
size_t buffer_frames_in_use = 0;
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
    want.samples = buffer_frames;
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
    const char* name = SDL_GetCurrentAudioDriver();
    driver_name = std::string("SDL ") + (name ? name : "unknown");
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void audio_close() {
    if (device) SDL_CloseAudioDevice(device);   // waits for the audio thread to finish
    device = 0;
    buffer_frames_in_use = 0;
    driver_name.clear();
    stop_subsystem();
}

const char* audio_driver() { return driver_name.c_str(); }

// SDL2 tells neither how far the hardware is behind nor how long its own mixing takes, so
// the figure is the callback's buffer: what the callback fills is heard once the buffer
// before it has played.
size_t audio_queued_frames() { return device ? buffer_frames_in_use : 0; }

size_t audio_step(int16_t*, size_t) { return 0; }

}  // namespace platform
