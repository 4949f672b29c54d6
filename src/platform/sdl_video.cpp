// The video seam of the live back-end: mode 3 is the terminal, mode 0x13 an SDL window
// that shows the frame memory through the DAC palette at 4:3 with the overscan border
// around it, scaled sharply, presented at most once per 70 Hz display refresh.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/screen_layout.h"
#include "platform/sdl_backend.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "platform/vga_ports.h"
#include "platform/video.h"

namespace platform {
namespace {

using steady = std::chrono::steady_clock;

// One refresh of mode 0x13: 1/70 s.
constexpr auto refresh_tick = std::chrono::nanoseconds(1'000'000'000 / 70);

vga_ports ports;
uint8_t frame[frame_bytes];
int current_mode = mode_text;

bool sdl_video_ready = false;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* picture = nullptr;
// Sharp scaling to a size that is not a whole multiple: the picture is first enlarged
// with nearest sampling, by the largest whole multiple that fits on each axis, into this
// texture, which is then drawn at the final size with linear filtering. Each frame pixel
// so covers the same area on the screen, within one screen pixel, with no blur inside it.
SDL_Texture* enlarged = nullptr;
int enlarged_w = 0;
int enlarged_h = 0;

// What the window shows: the picture in `picture`, and the border colour.
uint32_t shown_border_rgb = 0;
uint8_t shown_border_index = 0;
steady::time_point last_present{};

// Full screen made by covering the display with the window (see toggle_fullscreen), and
// the window's place before full screen.
bool covering_display = false;
SDL_Rect windowed_place{};

// The window's icon, when the program has given one: icon_size x icon_size ARGB words.
constexpr int icon_size = 64;
std::vector<uint32_t> icon;

void apply_icon() {
    if (!window || icon.empty()) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), icon_size, icon_size, 32,
                                                              icon_size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

void destroy_window() {
    if (window) sdl::unwatch_window();
    covering_display = false;
    if (enlarged) SDL_DestroyTexture(enlarged);
    if (picture) SDL_DestroyTexture(picture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    enlarged = nullptr;
    enlarged_w = 0;
    enlarged_h = 0;
    picture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

void shut_down_sdl() {
    destroy_window();
    SDL_Quit();
}

// The start-up window size: the largest whole multiple of the content that fits in most
// of the desktop, at most 4.
void initial_window_size(int& width, int& height) {
    int scale = 3;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        scale = 4;
        while (scale > 1 && (content_units_w * scale * 10 > desktop.w * 9 ||
                             content_units_h * scale * 10 > desktop.h * 9))
            --scale;
    }
    width = content_units_w * scale;
    height = content_units_h * scale;
}

[[noreturn]] void window_failed(const char* what) {
    // Copied first: the mode switch inside fatal() may overwrite SDL's error text.
    char reason[256];
    std::snprintf(reason, sizeof reason, "%s", SDL_GetError());
    destroy_window();
    fatal("cannot open the window for graphics mode (%s): %s", what, reason);
}

// SDL falls back to drivers that show nothing when there is no display; for us that is
// no display at all. They are used only when asked for by name (SDL_VIDEODRIVER).
bool shows_nothing(const char* driver) {
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

void init_video() {
    if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) window_failed("video");
        return;
    }
    // Each driver that can show a window in turn; the reasons of all that failed go into
    // the message.
    char reasons[512] = "";
    size_t used = 0;
    int drivers = SDL_GetNumVideoDrivers();
    for (int i = 0; i < drivers; ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || shows_nothing(name)) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
        bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (ok) return;
        if (used < sizeof reasons) {
            int n = std::snprintf(reasons + used, sizeof reasons - used, "%s%s: %s", used ? "; " : "", name,
                                  SDL_GetError());
            if (n > 0) used += static_cast<size_t>(n);
        }
    }
    SDL_SetError("no display (%s)", reasons[0] ? reasons : "no video driver");
    window_failed("video");
}

void open_window() {
    if (!sdl_video_ready) {
        // Our own SIGINT / SIGTERM handlers restore the terminal; SDL's must not replace
        // them. Closing the window is the program's Esc, not a request to quit SDL.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // The window class the desktop groups and names the window by (X11 reads it when
        // its video starts); one set by the user is kept.
        SDL_setenv("SDL_VIDEO_X11_WMCLASS", "kuvakalastamo", 0);
        init_video();
        sdl_video_ready = true;
        std::atexit(shut_down_sdl);
    }
    int width = 0;
    int height = 0;
    initial_window_size(width, height);
    window = SDL_CreateWindow("kuvakalastamo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) window_failed("window");
    sdl::watch_display(window);
    apply_icon();
    // No vsync: the presenter paces itself at 70 Hz whatever the monitor's rate.
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) window_failed("renderer");
    picture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                frame_width, frame_height);
    if (!picture) window_failed("texture");
    SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
}

// Frame memory through the DAC into the texture; the border colour through the DAC too.
void convert() {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | ports.dac_rgb(i);
    shown_border_index = ports.border();
    shown_border_rgb = colours[shown_border_index] & 0x00FFFFFFu;

    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture, nullptr, &pixels, &pitch) != 0) return;
    const uint8_t* src = frame;
    auto* row = static_cast<uint8_t*>(pixels);
    for (int y = 0; y < frame_height; ++y, row += pitch) {
        auto* dst = reinterpret_cast<uint32_t*>(row);
        const uint8_t* end = src + frame_width;
        while (src != end) *dst++ = colours[*src++];
    }
    SDL_UnlockTexture(picture);
}

// The enlarged picture for a picture rectangle of w x h: null where w and h are whole
// multiples of the frame (nearest sampling is exact there) or the renderer has no
// render targets.
SDL_Texture* enlarged_for(int w, int h) {
    const int kx = std::max(1, w / frame_width);
    const int ky = std::max(1, h / frame_height);
    if (kx * frame_width == w && ky * frame_height == h) return nullptr;
    const int ew = kx * frame_width;
    const int eh = ky * frame_height;
    if (enlarged && enlarged_w == ew && enlarged_h == eh) return enlarged;
    if (enlarged) SDL_DestroyTexture(enlarged);
    enlarged = nullptr;
    if (!SDL_RenderTargetSupported(renderer)) return nullptr;
    enlarged = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, ew, eh);
    if (!enlarged) return nullptr;
    SDL_SetTextureScaleMode(enlarged, SDL_ScaleModeLinear);
    enlarged_w = ew;
    enlarged_h = eh;
    return enlarged;
}

void draw() {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    sdl::window_layout layout = sdl::layout_for(w, h);
    SDL_Rect target{layout.picture.x, layout.picture.y, layout.picture.w, layout.picture.h};
    SDL_Texture* source = picture;
    if (SDL_Texture* big = enlarged_for(target.w, target.h);
        big && SDL_SetRenderTarget(renderer, big) == 0) {
        SDL_RenderCopy(renderer, picture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        source = big;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, (shown_border_rgb >> 16) & 0xFF, (shown_border_rgb >> 8) & 0xFF,
                           shown_border_rgb & 0xFF, 255);
    SDL_Rect border{layout.border.x, layout.border.y, layout.border.w, layout.border.h};
    SDL_RenderFillRect(renderer, &border);
    SDL_RenderCopy(renderer, source, nullptr, &target);
}

void show_now() {
    convert();
    draw();
    SDL_RenderPresent(renderer);
}

// Presents at most once per refresh: a call within one tick of the last present waits
// until that tick is over. The next tick is counted from when this present was due, so a
// program that draws faster than the refresh runs at exactly 70 frames a second.
void paced_present() {
    sdl::pump_events();
    if (!window) return;
    steady::time_point due = last_present + refresh_tick;
    steady::time_point now = steady::now();
    if (now < due) {
        std::this_thread::sleep_until(due);
        last_present = due;
    } else {
        last_present = now;
    }
    show_now();
}

// Full screen is the desktop's size. Without a window manager nobody acts on SDL's request
// for it, so the window itself is moved and sized to cover its display, and given back its
// place and size on the way back.
bool is_fullscreen() {
    return window && (covering_display || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
}

void toggle_fullscreen() {
    const bool full = is_fullscreen();
    if (!full) {
        SDL_GetWindowPosition(window, &windowed_place.x, &windowed_place.y);
        SDL_GetWindowSize(window, &windowed_place.w, &windowed_place.h);
    }
    if (covering_display || (!full && !sdl::window_manager_running(window))) {
        SDL_Rect place = windowed_place;
        if (!full && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &place) != 0)
            place = windowed_place;
        SDL_SetWindowPosition(window, place.x, place.y);
        SDL_SetWindowSize(window, place.w, place.h);
        covering_display = !full;
    } else {
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

void set_video_mode(int mode) {
    terminal::prepare();
    // A BIOS mode set clears the frame memory and resets the palette and the border.
    std::memset(frame, 0, sizeof frame);
    ports.reset();
    if (mode == mode_graphics) {
        if (!window) open_window();
        current_mode = mode_graphics;
        show_now();
        last_present = steady::now();
    } else {
        destroy_window();
        current_mode = mode_text;
    }
}

int video_mode() { return current_mode; }

uint8_t* frame_memory() { return frame; }

void port_out(uint16_t port, uint8_t value) { ports.out(port, value); }

uint8_t port_in(uint16_t port) { return ports.in(port); }

void present_frame() { paced_present(); }

void present_palette() { paced_present(); }

void set_window_icon(const uint32_t* words, int width, int height) {
    if (!words || width <= 0 || height <= 0) return;
    // The centred square of the picture, each icon pixel the average of the picture pixels
    // it covers.
    const int side = std::min(width, height);
    const int left = (width - side) / 2;
    const int top = (height - side) / 2;
    icon.assign(static_cast<size_t>(icon_size) * icon_size, 0);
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
            icon[static_cast<size_t>(iy) * icon_size + ix] =
                0xFF000000u | (sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n;
        }
    }
    apply_icon();
}

void idle() {
    sdl::pump_events();
    // The border can change while nothing is drawn (a sync command during a loading pause).
    if (window && ports.border() != shown_border_index && steady::now() >= last_present + refresh_tick)
        paced_present();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace sdl {

bool window_open() { return window != nullptr; }

SDL_Window* current_window() { return window; }

void pump_events() {
    if (!window) return;
    bool redraw = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            queue_key(27);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: queue_key(27); break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED: redraw = true; break;
            default: break;
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& key = event.key.keysym;
            const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
            if ((enter && (key.mod & KMOD_ALT)) || key.sym == SDLK_F11) {
                if (!event.key.repeat) toggle_fullscreen();
                redraw = true;
            } else {
                queue_key_press(key.sym, key.mod);
            }
            break;
        }
        default:
            break;
        }
    }
    // Shows again what was last presented; not a new frame, so the pacing is not touched.
    if (redraw && window) {
        draw();
        SDL_RenderPresent(renderer);
    }
}

window_layout layout_for(int output_width, int output_height) {
    window_layout layout{};
    if (output_width <= 0 || output_height <= 0) return layout;
    // The largest content rectangle of the right shape that fits, centred.
    int64_t w = output_width;
    int64_t h = output_height;
    int64_t cw;
    int64_t ch;
    if (w * content_units_h <= h * content_units_w) {
        cw = w;
        ch = (w * content_units_h + content_units_w / 2) / content_units_w;
    } else {
        ch = h;
        cw = (h * content_units_w + content_units_h / 2) / content_units_h;
    }
    int64_t cx = (w - cw) / 2;
    int64_t cy = (h - ch) / 2;
    auto scale = [](int64_t size, int units, int of) { return (size * units + of / 2) / of; };
    int64_t left = cx + scale(cw, border_units, content_units_w);
    int64_t right = cx + scale(cw, border_units + picture_units_w, content_units_w);
    int64_t top = cy + scale(ch, border_units, content_units_h);
    int64_t bottom = cy + scale(ch, border_units + picture_units_h, content_units_h);
    layout.border = {static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cw), static_cast<int>(ch)};
    layout.picture = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                      static_cast<int>(bottom - top)};
    return layout;
}

bool read_window(std::vector<uint32_t>& pixels, int& width, int& height) {
    if (!window) return false;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    draw();
    int result = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                      width * 4);
    SDL_RenderPresent(renderer);
    if (result != 0) return false;
    for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
    return true;
}

bool fullscreen() { return is_fullscreen(); }

}  // namespace sdl
}  // namespace platform

// For builds with LeakSanitizer: SDL 2.26 opens a D-Bus connection (screen saver, input
// methods) and never gives libdbus's memory back at SDL_Quit. Not our allocation, so not
// reported. Without the sanitizer nothing calls this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
