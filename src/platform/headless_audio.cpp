// Headless audio back-end: a stepped output only. Nothing is pulled until the virtual
// clock steps the output; each step plays that many frames at once, on the stepping
// thread. Like a device with a buffer of its own, it can pull in blocks of a fixed size
// (set_audio_block); what a block brings beyond the step stays queued for the next.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/headless.h"

namespace headless {

namespace {

bool open_ = false;
platform::audio_format format_{0, 0, platform::audio_clock::stepped};
platform::audio_pull pull_ = nullptr;
size_t block_ = 0;                 // frames per pull; 0: what each step needs
std::vector<int16_t> queued_;      // pulled, not yet played (whole frames)
size_t queued_from_ = 0;           // samples of queued_ already played
size_t pulling_ = 0;               // frames of queued_ the call in progress is writing

size_t channels() { return static_cast<size_t>(format_.channels); }
size_t queued_frames() { return (queued_.size() - queued_from_) / channels() - pulling_; }

void pull_block(size_t frames) {
    if (queued_from_ > 0) {
        queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(queued_from_));
        queued_from_ = 0;
    }
    const size_t at = queued_.size();
    queued_.resize(at + frames * channels());
    pulling_ = frames;
    pull_(queued_.data() + at, frames);
    pulling_ = 0;
}

}  // namespace

void set_audio_block(size_t frames) { block_ = frames; }
const platform::audio_format* audio_open_format() { return open_ ? &format_ : nullptr; }

void reset_audio() {
    platform::audio_close();
    block_ = 0;
}

}  // namespace headless

namespace platform {

using namespace headless;

bool audio_probe(const audio_format& format) {
    return format.clock == audio_clock::stepped && format.rate > 0 && format.channels > 0;
}

bool audio_open(const audio_format& format, audio_pull pull) {
    audio_close();
    if (!audio_probe(format) || !pull) return false;
    format_ = format;
    pull_ = pull;
    open_ = true;
    return true;
}

void audio_close() {
    open_ = false;
    pull_ = nullptr;
    queued_.clear();
    queued_from_ = 0;
}

const char* audio_driver() { return open_ ? "headless" : ""; }

size_t audio_queued_frames() { return open_ ? queued_frames() : 0; }

size_t audio_step(int16_t* out, size_t frames) {
    if (!open_ || frames == 0) return 0;
    if (block_ == 0 && queued_frames() == 0) {
        // Exactly what the step needs, straight into place.
        pull_(out, frames);
        return frames;
    }
    while (queued_frames() < frames) pull_block(block_ > 0 ? block_ : frames - queued_frames());
    const size_t samples = frames * channels();
    std::memcpy(out, queued_.data() + queued_from_, samples * sizeof(int16_t));
    queued_from_ += samples;
    return frames;
}

}  // namespace platform
