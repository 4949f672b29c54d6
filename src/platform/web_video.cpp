// The video seam of the web back-end: mode 3 is the page's text panel, mode 0x13 its
// canvas, which shows the frame memory through the DAC palette at 4:3 inside the overscan
// border (the page scales it with sharp pixels). Presents are paced at 70 Hz on the page's
// clock; each wait yields to the page. On the virtual clock nothing is drawn or waited for.
// Also the yield every web file shares, which holds the show while the page is paused.
#include <emscripten.h>

#include <cstring>
#include <functional>

#include "platform/vga_ports.h"
#include "platform/video.h"
#include "platform/web.h"

// The page's side (page.js): Module.page.
EM_JS(void, js_set_mode, (int mode), { Module.page.setMode(mode); });
EM_JS(void, js_draw, (const uint8_t* rgba, uint32_t border), { Module.page.draw(rgba, border); });
EM_JS(double, js_now_ms, (), { return Module.page.now(); });
EM_JS(int, js_paused, (), { return Module.page.paused() ? 1 : 0; });

namespace web {
namespace {

bool virtual_ = false;
std::function<void()> frame_hook_;
int64_t frames_ = 0;
double last_yield_ms_ = 0;

}  // namespace

void use_virtual_clock(bool on) { virtual_ = on; }
bool virtual_clock() { return virtual_; }
void set_frame_hook(std::function<void()> hook) { frame_hook_ = std::move(hook); }
int64_t frames_presented() { return frames_; }

void pump() {
    run_due_ticks();
    take_page_keys();
    top_up_sound();
}

void yield(double wait_ms) {
    pump();
    emscripten_sleep(static_cast<unsigned>(wait_ms > 0 ? wait_ms : 0));
    // A paused page holds the show here, its clock standing still, until it goes on.
    while (!virtual_ && js_paused() != 0) emscripten_sleep(50);
    last_yield_ms_ = js_now_ms();
    pump();
}

}  // namespace web

namespace platform {
namespace {

// One refresh of mode 0x13, in milliseconds.
constexpr double refresh_ms = 1000.0 / 70;

vga_ports ports;
uint8_t frame[frame_bytes];
uint32_t rgba[frame_bytes];   // what the canvas gets: bytes R, G, B, A
int current_mode = mode_text;
double last_present_ms = 0;
uint8_t shown_border = 0;

void draw() {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t v = ports.dac_rgb(i);   // 0x00RRGGBB
        colours[i] = 0xFF000000u | (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
    }
    const uint8_t* src = frame;
    uint32_t* dst = rgba;
    for (const uint8_t* end = frame + frame_bytes; src != end;) *dst++ = colours[*src++];
    shown_border = ports.border();
    js_draw(reinterpret_cast<const uint8_t*>(rgba), ports.dac_rgb(shown_border));
}

// At most one present per refresh: a present within one tick of the last waits, yielding
// to the page, until that tick is over; the next tick counts from when this one was due.
void paced_present() {
    if (web::virtual_clock()) {
        // The page gets a moment now and then, so that it stays alive during a long run.
        if (js_now_ms() - last_present_ms > 100) {
            web::yield(0);
            last_present_ms = js_now_ms();
        }
        return;
    }
    if (current_mode != mode_graphics) return;
    const double due = last_present_ms + refresh_ms;
    double now = js_now_ms();
    if (now < due) {
        // The page's timers are late by a few milliseconds: wait a little less, then the rest
        // in short steps.
        while (now < due) {
            web::yield(due - now > 5 ? due - now - 4 : 0);
            now = js_now_ms();
        }
        last_present_ms = due;
    } else {
        web::yield(0);
        last_present_ms = now;
    }
    draw();
}

}  // namespace

void set_video_mode(int mode) {
    // A BIOS mode set clears the frame memory and resets the palette and the border.
    std::memset(frame, 0, sizeof frame);
    ports.reset();
    current_mode = mode == mode_graphics ? mode_graphics : mode_text;
    if (web::virtual_clock()) return;
    js_set_mode(current_mode);
    if (current_mode == mode_graphics) {
        draw();
        last_present_ms = js_now_ms();
    }
    web::yield(0);
}

int video_mode() { return current_mode; }

uint8_t* frame_memory() { return frame; }

void port_out(uint16_t port, uint8_t value) { ports.out(port, value); }

uint8_t port_in(uint16_t port) { return ports.in(port); }

void present_frame() {
    ++web::frames_;
    paced_present();
    if (web::frame_hook_) web::frame_hook_();
}

void present_palette() { paced_present(); }

void idle() {
    if (web::virtual_clock()) return;
    // The border can change while nothing is drawn (a sync command during a loading pause).
    if (current_mode == mode_graphics && ports.border() != shown_border && js_now_ms() >= last_present_ms + refresh_ms)
        paced_present();
    else
        web::yield(1);
}

void set_window_icon(const uint32_t*, int, int) {}

}  // namespace platform
