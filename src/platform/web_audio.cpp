// The audio seam of the web back-end. Real time: the page's AudioWorklet plays what the
// show's flow of control pulls at each yield, kept well ahead of the speaker; how far
// ahead comes from the worklet's count of frames played (moved on by the audio clock
// between its reports) plus the context's output latency. Stepped (the virtual clock):
// each step pulls exactly what it plays, as the headless output does.
#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "platform/audio.h"
#include "platform/web.h"

// The page's side (page.js): Module.page.
EM_JS(int, js_audio_ready, (), { return Module.page.audioReady() ? 1 : 0; });
EM_JS(int, js_audio_start, (int rate, int channels), { return Module.page.audioStart(rate, channels) ? 1 : 0; });
EM_JS(void, js_audio_post, (const int16_t* samples, int frames), { Module.page.audioPost(samples, frames); });
EM_JS(double, js_audio_played, (), { return Module.page.audioPlayed(); });
EM_JS(double, js_audio_latency, (), { return Module.page.audioLatency(); });
EM_JS(void, js_audio_stop, (), { Module.page.audioStop(); });

namespace web {
namespace {

bool allowed_ = false;
bool open_ = false;
platform::audio_format format_{0, 0, platform::audio_clock::real_time};
platform::audio_pull pull_ = nullptr;
bool pulling_ = false;
int64_t handed_ = 0;              // frames handed to the page since the output opened
bool sounded_ = false;            // something other than silence has been pulled since the open
std::vector<int16_t> chunk_;

// How far ahead of the speaker the output is kept: enough to cover a page whose main thread
// stalls for a second and more (the status follows what is heard, so the lead is not
// seen). Below the first quarter second it is filled at once; above it at most 16 pulls
// (0.37 s of sound, a few milliseconds of mixing) at each top-up, so that filling the lead
// never holds up a frame yet is done within the first tenth of a second. Until the first
// sound the lead stays at the quarter second: a lead of the silence before the song starts
// would only put the song off. Once full, each top-up pulls only what was played since the
// last, so pulls stay a frame or so apart: between pulls the player can tell what is heard
// only up to one pull ahead of the last.
constexpr int64_t ahead_frames = 44100 * 3 / 2;
constexpr int64_t ahead_at_once = 44100 / 4;
constexpr size_t pulls_per_top_up = 16;
constexpr size_t pull_frames = 1024;

int64_t played() {
    const double p = js_audio_played();
    return p < 0 ? 0 : static_cast<int64_t>(p);
}

}  // namespace

void allow_sound(bool on) { allowed_ = on; }
bool sound_allowed() { return allowed_; }

void top_up_sound() {
    if (!open_ || pulling_ || format_.clock != platform::audio_clock::real_time) return;
    pulling_ = true;
    const int64_t ahead = handed_ - played();
    if (ahead < (sounded_ ? ahead_frames : ahead_at_once)) {
        const auto pulls_for = [](int64_t frames) { return static_cast<size_t>((frames + pull_frames - 1) / pull_frames); };
        const size_t pulls = ahead < ahead_at_once ? pulls_for(ahead_at_once - ahead)
                                                   : std::min(pulls_for(ahead_frames - ahead), pulls_per_top_up);
        const size_t channels = static_cast<size_t>(format_.channels);
        chunk_.resize(pulls * pull_frames * channels);
        for (size_t i = 0; i < pulls && open_; ++i) {
            pull_(chunk_.data() + i * pull_frames * channels, pull_frames);
            handed_ += static_cast<int64_t>(pull_frames);
        }
        if (open_) {
            sounded_ = sounded_ || std::any_of(chunk_.begin(), chunk_.end(), [](int16_t v) { return v != 0; });
            js_audio_post(chunk_.data(), static_cast<int>(pulls * pull_frames));
        }
    }
    pulling_ = false;
}

}  // namespace web

namespace platform {

using namespace web;

bool audio_probe(const audio_format& format) {
    if (format.rate <= 0 || format.channels <= 0) return false;
    if (format.clock == audio_clock::stepped) return true;
    return sound_allowed() && !virtual_clock() && js_audio_ready() != 0;
}

bool audio_open(const audio_format& format, audio_pull pull) {
    audio_close();
    if (!audio_probe(format) || !pull) return false;
    if (format.clock == audio_clock::real_time && !js_audio_start(format.rate, format.channels)) return false;
    format_ = format;
    pull_ = pull;
    handed_ = 0;
    sounded_ = false;
    open_ = true;
    top_up_sound();
    return true;
}

void audio_close() {
    if (open_ && format_.clock == audio_clock::real_time) js_audio_stop();
    open_ = false;
    pull_ = nullptr;
    handed_ = 0;
}

const char* audio_driver() {
    if (!open_) return "";
    return format_.clock == audio_clock::real_time ? "WebAudio" : "virtual clock";
}

size_t audio_queued_frames() {
    if (!open_ || format_.clock != audio_clock::real_time) return 0;
    int64_t ahead = handed_ - played();
    if (ahead < 0) ahead = 0;
    const double latency = js_audio_latency();
    return static_cast<size_t>(ahead + (latency > 0 ? static_cast<int64_t>(latency) : 0));
}

size_t audio_step(int16_t* out, size_t frames) {
    if (!open_ || format_.clock != audio_clock::stepped || frames == 0) return 0;
    pull_(out, frames);
    return frames;
}

}  // namespace platform
