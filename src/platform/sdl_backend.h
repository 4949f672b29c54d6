// What the files of the SDL back-end (window, keyboard) share with each other, and the
// few hooks their tests use to look at the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

namespace platform::sdl {

// --- sdl_video.cpp, sdl_window.cpp, sdl_presenter.cpp ----------------------------------

// Every SDL video call is made on the presenter thread (sdl_presenter.h), which owns the
// window (sdl_window.h).

// True while mode 0x13 has its window.
bool window_open();
// Runs `work` on the presenter and waits until it is done (at once when called there).
void run_on_presenter(const std::function<void()>& work);
// The presenter handles the window's pending events now, and this returns when it has:
// key presses go to the key queue (Alt+Enter and F11 toggle full screen instead), closing
// the window queues Esc, exposure redraws. (It does so by itself at every present; this is
// for those who have just sent events and want them handled.)
void pump_events();
// The window's size set to `width` x `height` (the events it brings handled).
void set_window_size(int width, int height);
// True while the window presents with vsync (the display paces the presents, each refresh
// showing the latest finished frame); false while the show's own 70 Hz clock paces them.
bool presenting_with_vsync();
// What the presenter has done since the program started: presents, and finished frames
// taken from the main flow (each put on the screen at least once).
struct presenter_counts {
    uint64_t presents = 0;
    uint64_t frames_taken = 0;
};
presenter_counts presented_so_far();

// How long, on average, a change of the picture (a new frame, the border register) takes
// from now until the screen shows it, in nanoseconds; 0 without a window. The sound output
// allows for it so that the show's picture changes when the sound is heard.
int64_t picture_delay();

// The name of the renderer SDL draws the window with ("opengl", "software", ...), empty
// before the first window.
std::string renderer_name();

// The open window, or null. For the presenter only.
SDL_Window* current_window();

// --- sdl_window.cpp ------------------------------------------------------------------

// Windows opened from now on start in full screen (the program's --full-screen).
void start_full_screen();

// --- sdl_x11.cpp ---------------------------------------------------------------------

// Where `window` is an X11 window: a lost connection to the X server, or the window
// destroyed by another client, ends the program at once (sound closed, terminal restored,
// a message, status 1). Elsewhere nothing.
void watch_display(SDL_Window* window);
// The window is about to be destroyed by us: its going away is no longer an error.
void unwatch_window();
// False where the window is an X11 window and no window manager runs: nobody then acts on
// a request for full screen but the program itself.
bool window_manager_running(SDL_Window* window);

// --- sdl_audio.cpp -------------------------------------------------------------------

// What SDL's driver `driver` holds ahead of a pull when the callback's buffer is `buffer`
// frames at `rate` frames a second, `pulse_latency_ms` being PULSE_LATENCY_MSEC (or null).
size_t output_frames(const char* driver, size_t buffer, int rate, const char* pulse_latency_ms);
// The callback buffer to ask SDL's driver `driver` for, near `usual` frames: with
// PulseAudio and PULSE_LATENCY_MSEC, a whole number of the pieces the server asks for.
size_t buffer_frames_for(const char* driver, size_t usual, int rate, const char* pulse_latency_ms);

// --- sdl_keyboard.cpp ----------------------------------------------------------------

// The keyboard buffer of graphics mode: window keys as DOS getch codes, oldest first.
// Filled by the presenter, read by the main flow.
void queue_key(int code);
bool key_queued();
int take_key();  // the oldest queued key; only when key_queued()
// Queues the code(s) for a key press with SDL key code `sym` and modifier state `mod`;
// cursor and function keys give 0 followed by their scan code; keys without a code are
// ignored.
void queue_key_press(int32_t sym, uint16_t mod);

// --- test hooks ----------------------------------------------------------------------

struct rect {
    int x, y, w, h;
};
// Where the border (outer rectangle) and the 320 x 200 picture go on an output of the
// given size: picture at 4:3, the border around it, the whole centred (letterboxed).
struct window_layout {
    rect border;
    rect picture;
};
window_layout layout_for(int output_width, int output_height);

// Draws the last presented picture as the window shows it and reads it back as 0x00RRGGBB
// words, row-major. False when there is no window or the read fails.
bool read_window(std::vector<uint32_t>& pixels, int& width, int& height);
bool fullscreen();

// What the X server knows of the open window: its size on the screen, its class and its
// icon (_NET_WM_ICON, ARGB). False where the window is not an X11 window.
struct x11_facts {
    int width = 0;
    int height = 0;
    std::string wm_class;
    int icon_width = 0;
    int icon_height = 0;
    std::vector<uint32_t> icon;
};
bool x11_window_facts(x11_facts& facts);

}  // namespace platform::sdl
