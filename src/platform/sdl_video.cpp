// The video seam of the live back-end: mode 3 is the terminal, mode 0x13 an SDL window
// that shows the frame memory through the DAC palette at 4:3 with the overscan border
// around it, scaled sharply.
//
// The show finishes at most one frame per 70 Hz tick (frame_pacer, in the main flow) and
// hands it to the presenter through a mailbox where the newest frame wins. The presenter is
// a thread of its own that makes every SDL video call: it starts SDL's video, owns the
// window and the renderer, handles the window's events and puts frames on the screen. SDL's
// video is not to be shared between threads (the renderer even acts on window events on the
// thread that pumps them), and a present with vsync blocks until the display's refresh,
// which the show's clock must not wait for. Where the display paces presents (vsync), the
// presenter shows at each refresh the latest finished frame, so any refresh rate is
// tear-free (60 Hz shows 6 frames of every 7; 144 Hz shows some twice); elsewhere it shows
// each frame as it is finished, at the show's 70 Hz. The main flow asks the presenter for
// the rest (open and close the window, the test hooks) and waits for the answer.
//
// The state is kept by who owns it: what the main flow, the sync callback and the
// presenter share (sdl_window.h: `shared_video`), the presenter thread and its door
// (sdl_presenter.h), the window and its renderer, which the presenter alone touches
// (sdl_window.h: `presenter_window`), and below, the main flow's own side.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/presenting.h"
#include "platform/sdl_backend.h"
#include "platform/sdl_presenter.h"
#include "platform/sdl_window.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace platform {
namespace {

using steady = std::chrono::steady_clock;
using sdl::finished_frame;

nanoseconds now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch()).count();
}

void sleep_until_ns(nanoseconds t) {
    std::this_thread::sleep_until(steady::time_point(std::chrono::nanoseconds(t)));
}

sdl::shared_video shared;
sdl::presenter_thread presenter;
// The presenter's alone.
sdl::presenter_window screen(shared);

// The main flow's side: the frame memory, the mode, the pacing of finished frames and the
// frame being handed over.
struct main_flow_video {
    uint8_t frame[frame_bytes] = {};
    int mode = mode_text;
    frame_pacer pacer;
    finished_frame outgoing{};
    bool palette_written = false;   // the DAC changed since the last post

    void post_frame() {
        palette_written = false;
        std::memcpy(outgoing.indices, frame, sizeof frame);
        for (int i = 0; i < 256; ++i) outgoing.colours[i] = shared.ports.dac_rgb(i);
        shared.mailbox.post(outgoing);
        presenter.ring();
    }
};
main_flow_video flow;

// Poll interval of the presenter without vsync, for the window's events and the border.
constexpr nanoseconds idle_poll = 2'000'000;

void presenter_main() {
    for (;;) {
        presenter.run_requests();
        const bool redraw = screen.handle_events();
        if (!screen.window()) {
            if (!presenter.wait_for_bell(now_ns() + 100 * idle_poll)) break;
            continue;
        }
        if (screen.vsync()) {
            screen.present_at_refresh();
            if (!presenter.forget_ring()) break;
            continue;
        }
        // Without vsync: each frame as it is finished (the show paces them), and the border
        // as soon as it changes, as the VGA shows a new overscan colour from the next line.
        const bool fresh = screen.take_newest();
        if (fresh || redraw || screen.border_changed()) screen.present_timed();
        if (!presenter.wait_for_bell(now_ns() + idle_poll)) break;
    }
    presenter.run_requests();
    // What SDL keeps for this thread (its error text): SDL frees it only for its own threads.
    SDL_TLSCleanup();
}

void shut_down_sdl();

// Runs `work` on the presenter (started on first use) and waits until it is done.
void on_presenter(const std::function<void()>& work) {
    presenter.call(work, presenter_main, [] { std::atexit(shut_down_sdl); });
}

void shut_down_sdl() {
    // (The presenter itself never ends the program; were it to, it could not wait for itself.)
    if (presenter.is_current()) return;
    if (presenter.started()) {
        on_presenter([] { screen.end_video(); });
        presenter.stop();
    }
    SDL_Quit();
}

}  // namespace

void set_video_mode(int mode) {
    terminal::prepare();
    // A BIOS mode set clears the frame memory and resets the palette and the border.
    std::memset(flow.frame, 0, sizeof flow.frame);
    shared.ports.reset();
    if (mode == mode_graphics) {
        std::string failure;
        on_presenter([&failure] {
            if (!screen.window()) failure = screen.open();
        });
        if (!failure.empty()) fatal("%s", failure.c_str());
        flow.mode = mode_graphics;
        flow.post_frame();
        flow.pacer.restart(now_ns());
    } else {
        // Keys typed into the window before it goes stay in the keyboard buffer.
        on_presenter([] {
            screen.handle_events();
            screen.close();
        });
        flow.mode = mode_text;
    }
}

int video_mode() { return flow.mode; }

uint8_t* frame_memory() { return flow.frame; }

// A new border colour (the sync callback, on the timer or audio thread) is shown at once,
// not with the next frame: the presenter is woken for it.
void port_out(uint16_t port, uint8_t value) {
    const uint8_t border = shared.ports.border();
    shared.ports.out(port, value);
    if (port == 0x3C9) flow.palette_written = true;   // the DAC: the main flow only
    if (port == 0x3C0 && shared.ports.border() != border && shared.window_is_open) presenter.ring();
}

uint8_t port_in(uint16_t port) { return shared.ports.in(port); }

// At most one a tick of the show's clock; the presenter shows it at the display's next
// refresh (vsync) or at once.
void present_frame() {
    if (!shared.window_is_open) return;
    sleep_until_ns(flow.pacer.release(now_ns()));
    flow.post_frame();
}

void present_palette() { present_frame(); }

void set_window_icon(const uint32_t* words, int width, int height) {
    if (!words || width <= 0 || height <= 0) return;
    constexpr int icon_size = sdl::presenter_window::icon_size;
    // The centred square of the picture, each icon pixel the average of the picture pixels
    // it covers.
    const int side = std::min(width, height);
    const int left = (width - side) / 2;
    const int top = (height - side) / 2;
    std::vector<uint32_t> made(static_cast<size_t>(icon_size) * icon_size, 0);
    for (int iy = 0; iy < icon_size; ++iy) {
        const int y0 = top + iy * side / icon_size;
        const int y1 = std::max(y0 + 1, top + (iy + 1) * side / icon_size);
        for (int ix = 0; ix < icon_size; ++ix) {
            const int x0 = left + ix * side / icon_size;
            const int x1 = std::max(x0 + 1, left + (ix + 1) * side / icon_size);
            uint32_t sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const uint32_t w = words[static_cast<size_t>(y) * width + x];
                    sum[0] += (w >> 16) & 0xFF;
                    sum[1] += (w >> 8) & 0xFF;
                    sum[2] += w & 0xFF;
                }
            const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            made[static_cast<size_t>(iy) * icon_size + ix] =
                0xFF000000u | (sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n;
        }
    }
    on_presenter([&made] { screen.set_icon(std::move(made)); });
}

// The presenter keeps the window alive and shows a new border by itself. A palette set
// while no frames come (before the pictures start) is handed over with the frame memory,
// at most once a tick, so that the border shows its colours.
void idle() {
    if (shared.window_is_open && flow.palette_written) {
        const nanoseconds now = now_ns();
        if (now >= flow.pacer.last_release() + mode_13_tick) {
            flow.pacer.release(now);
            flow.post_frame();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace sdl {

bool window_open() { return shared.window_is_open; }

void run_on_presenter(const std::function<void()>& work) { on_presenter(work); }

SDL_Window* current_window() { return screen.window(); }

std::string renderer_name() {
    std::string name;
    on_presenter([&] { name = screen.renderer_name(); });
    return name;
}

void pump_events() {
    on_presenter([] {
        if (screen.handle_events() && screen.window()) screen.present();
    });
}

void set_window_size(int width, int height) {
    on_presenter([width, height] {
        if (!screen.window()) return;
        SDL_SetWindowSize(screen.window(), width, height);
        screen.handle_events();
    });
}

bool read_window(std::vector<uint32_t>& pixels, int& width, int& height) {
    bool ok = false;
    on_presenter([&] { ok = screen.read_back(pixels, width, height); });
    if (!ok) return false;
    for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
    return true;
}

bool fullscreen() {
    bool full = false;
    on_presenter([&full] { full = screen.is_fullscreen(); });
    return full;
}

presenter_counts presented_so_far() {
    presenter_counts now;
    on_presenter([&now] { now = screen.counts(); });
    return now;
}

nanoseconds picture_delay() { return shared.delay_to_screen.load(); }

bool presenting_with_vsync() {
    bool on = false;
    on_presenter([&on] { on = screen.window() && screen.vsync(); });
    return on;
}

}  // namespace sdl
}  // namespace platform

// For builds with LeakSanitizer: SDL 2.26 opens a D-Bus connection (screen saver, input
// methods) and never gives libdbus's memory back at SDL_Quit. Not our allocation, so not
// reported. Without the sanitizer nothing calls this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
