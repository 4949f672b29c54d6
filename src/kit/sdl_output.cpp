// SDL2 audio back-end of the system-audio device. SDL converts to the hardware's format
// if it differs, so the player always renders 44100 Hz 16-bit stereo.
#include "kit/sdl_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <SDL.h>

#include "kit/kit.h"
#include "kit/player.h"

namespace kit::sdl_output {

namespace {

SDL_AudioDeviceID device = 0;
bool subsystem_up = false;

// Small buffers keep the time between rendering a tick and hearing it short.
constexpr Uint16 buffer_frames = 1024;

void SDLCALL fill(void*, Uint8* stream, int len) {
    player::render(reinterpret_cast<int16_t*>(stream),
                   static_cast<size_t>(len) / (output_channels * sizeof(int16_t)));
}

bool start_subsystem() {
    if (subsystem_up) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_up = true;
    return true;
}

SDL_AudioDeviceID open_device(bool with_callback) {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = output_channels;
    want.samples = buffer_frames;
    want.callback = with_callback ? fill : nullptr;
    SDL_AudioSpec have;
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

void stop_subsystem() {
    if (!subsystem_up) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_up = false;
}

// Standard error sent to /dev/null while it lives. The sound libraries under SDL report
// every back-end they try and fail on; during detection a missing output is an answer,
// not an error worth printing.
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

}  // namespace

bool available() {
    if (device) return true;
    quiet_stderr quiet;
    if (!start_subsystem()) return false;
    SDL_AudioDeviceID probe = open_device(false);
    if (probe == 0) {
        stop_subsystem();
        return false;
    }
    SDL_CloseAudioDevice(probe);
    return true;
}

bool open(std::string& driver) {
    if (device) close();
    if (!start_subsystem()) return false;
    device = open_device(true);
    if (device == 0) {
        stop_subsystem();
        return false;
    }
    const char* name = SDL_GetCurrentAudioDriver();
    driver = name ? name : "unknown";
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void close() {
    if (device) SDL_CloseAudioDevice(device);   // waits for the audio thread to finish
    device = 0;
    stop_subsystem();
}

}  // namespace kit::sdl_output
