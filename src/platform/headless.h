// Control of the headless platform back-end, for the tests and the capture tool.
//
// The headless back-end keeps the frame memory and the VGA registers in memory, logs every
// port access, counts presentations (and can call a hook on each), plays back scripted keys
// and leaves the timer and the audio output to be stepped by hand. Everything runs on the
// caller's thread: nothing here is meant to be touched from two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/audio.h"
#include "platform/vga_ports.h"

namespace headless {

struct port_write {
    uint16_t port;
    uint8_t value;
    bool operator==(const port_write&) const = default;
};

// Everything back to the start: text mode, frame memory and registers zero, logs and
// counters empty, no hooks, no keys, no timer, no audio output, recording on.
void reset();

// The registers as the display and the sync callback have left them.
const platform::vga_ports& ports();

// Every platform::port_out, in order, while recording is on (it is after reset). The
// capture tool turns it off so that a long run does not keep growing the log.
const std::vector<port_write>& port_log();
void clear_port_log();
void set_recording(bool on);
// Every platform::port_in port, in order (recorded with the writes).
const std::vector<uint16_t>& port_reads();

// Every set_video_mode call, in order.
const std::vector<int>& mode_log();

// How often present_frame and present_palette were called.
int frames_presented();
int palettes_presented();
// Called after each present_frame / present_palette; an empty function removes the hook.
void set_frame_hook(std::function<void()> hook);
void set_palette_hook(std::function<void()> hook);

// Scripted keyboard. read_key takes the queued keys in order; with an empty queue it
// returns `end_of_input_key` (not Esc), as the end of input counts as a key.
constexpr int end_of_input_key = ' ';
void push_key(int code);
// From the moment `frames` frames have been presented, a key is waiting (and stays so:
// waiting keys are not consumed by key_waiting). A negative count switches this off.
void set_key_waiting_from_frame(int frames);

// The timer: whether one is running, at which rate, and one step of it (calls the
// callback once if a timer is running).
bool timer_running();
int32_t timer_millihertz();
void timer_tick();

// The stepped audio output: the format it was opened with (nullptr while closed), and the
// block size it pulls from the callback in (0, the default: exactly what each step plays,
// so nothing stays queued between steps).
const platform::audio_format* audio_open_format();
void set_audio_block(size_t frames);

// The parts of reset() kept by the keyboard, timer and audio files of the back-end.
void reset_keyboard();
void reset_timer();
void reset_audio();

}  // namespace headless
