// Audio seam: one sound output, fed by a pull callback that fills interleaved 16-bit
// frames. Back-ends (SDL, headless) are chosen at link time.
//
// Two kinds of output exist. A real-time output pulls by itself, on a thread of its own,
// as the speaker plays (SDL). A stepped output pulls nothing until the owner of a virtual
// clock steps it, on the stepping thread (headless: the WAV-file device of the capture
// tool). A back-end offers the kinds it can; opening another kind fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills `frames` frames (frames × channels samples, interleaved) at `out`.
using audio_pull = void (*)(int16_t* out, size_t frames);

enum class audio_clock {
    real_time,   // the output pulls by itself as it plays
    stepped,     // the output pulls when audio_step is called
};

struct audio_format {
    int rate;        // frames per second
    int channels;    // samples per frame
    audio_clock clock;
};

// True when an output of this format can be opened now (it is opened and closed again).
// Quiet: what the sound libraries report while trying their drivers is not shown, since a
// missing output is an answer here, not an error.
bool audio_probe(const audio_format& format);

// Opens the output and starts pulling from `pull` (at once for a real-time output, at
// each step for a stepped one). An output already open is closed first. False when it
// cannot be opened.
bool audio_open(const audio_format& format, audio_pull pull);

// Stops pulling and releases the output: when this returns, the pull callback has
// returned for the last time. Harmless when nothing is open.
void audio_close();

// Who plays the sound, for the device line: "SDL pulseaudio", "headless", ...; empty
// when nothing is open.
const char* audio_driver();

// How far the mixer is ahead of the speaker, in frames: audio taken from the pull
// callback and not heard yet, so that the first frame the callback writes now (or next,
// when no call is in progress) is heard this many frames from now. Includes the device's
// own latency where the back-end knows it. A back-end that also shows the picture counts
// the time a change of the picture takes to reach the screen that much less, so that what
// the play status and the syncs change is seen when it is heard. 0 when nothing is open.
size_t audio_queued_frames();

// A stepped output: the virtual clock has moved on by `frames`; that much is played now
// and written to `out` (what the speaker would have played), pulling from the callback
// as needed. Returns the frames written: `frames`, or 0 when no stepped output is open.
size_t audio_step(int16_t* out, size_t frames);

}  // namespace platform
