// Control of the web back-end (emscripten), for the page's program.
//
// The page runs the show's one flow of control on the browser's main thread; the flow's
// blocking waits (the paced present, idle, reading a key) yield to the page through
// ASYNCIFY, and every such yield also runs the platform's due work: the timer ticks that
// are due on the page's clock, the page's key presses, and the sound output topped up.
//
// Two clocks. Real time: frames paced at 70 Hz on the page's clock, the picture on the
// canvas, the sound through an AudioWorklet. Virtual (the page's test mode): as the
// capture tool runs, nothing waits, the sound is a stepped output, and each show and poll
// is handed to hooks.
#pragma once

#include <cstdint>
#include <functional>

namespace web {

// The virtual clock for the whole run: presents do not wait or draw and the stepped audio
// output is offered instead of the real-time one. Before the show starts.
void use_virtual_clock(bool on);
bool virtual_clock();

// Whether the page's sound output may be used (the overlay's choice). Before the show.
void allow_sound(bool on);

// Called after every present of a new frame (virtual clock only).
void set_frame_hook(std::function<void()> hook);
int64_t frames_presented();
// From the moment `frames` frames have been presented a key is waiting (virtual clock).
void set_key_waiting_from_frame(int64_t frames);

// The platform's due work, done at every yield; `wait_ms` > 0 also gives the page that
// long (at least), 0 only lets it run once.
void yield(double wait_ms);
// What yield does without giving the page any time: due timer ticks, keys, sound.
void pump();

// Internal: the parts of pump() kept by the timer, keyboard and audio files.
void run_due_ticks();
void take_page_keys();
void top_up_sound();
bool sound_allowed();

}  // namespace web
