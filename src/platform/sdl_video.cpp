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
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/presenting.h"
#include "platform/screen_layout.h"
#include "platform/sdl_backend.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "platform/vga_ports.h"
#include "platform/video.h"

namespace platform {
namespace {

using steady = std::chrono::steady_clock;

nanoseconds now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch()).count();
}

void sleep_until_ns(nanoseconds t) {
    std::this_thread::sleep_until(steady::time_point(std::chrono::nanoseconds(t)));
}

// What a present hands over: the frame memory and the DAC palette as 0x00RRGGBB.
struct finished_frame {
    uint8_t indices[frame_bytes];
    uint32_t colours[256];
};

// --- Shared by the main flow and the presenter --------------------------------------

// The DAC is written by the main flow only; the border by the sync callback (timer or
// audio thread) and read by the presenter at every present.
vga_ports ports;
frame_mailbox<finished_frame> mailbox;
std::atomic<bool> window_is_open{false};

// The presenter's door bell: rung for a posted frame, a request and the end.
std::mutex bell_lock;
std::condition_variable bell;
std::condition_variable answered;
bool rung = false;
std::vector<const std::function<void()>*> requests;
uint64_t requests_queued = 0;
uint64_t requests_done = 0;
bool quit_requested = false;
std::thread* presenter = nullptr;
std::thread::id presenter_id;

void ring() {
    {
        std::lock_guard<std::mutex> hold(bell_lock);
        rung = true;
    }
    bell.notify_one();
}

// --- The main flow's side -----------------------------------------------------------

uint8_t frame[frame_bytes];
int current_mode = mode_text;
frame_pacer pacer;
finished_frame outgoing;
bool palette_written = false;   // the DAC changed since the last post

void post_frame() {
    palette_written = false;
    std::memcpy(outgoing.indices, frame, sizeof frame);
    for (int i = 0; i < 256; ++i) outgoing.colours[i] = ports.dac_rgb(i);
    mailbox.post(outgoing);
    ring();
}

// --- The presenter's side: nothing below is touched by another thread ----------------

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

// What the window shows: the frame taken last (its number and its colours, in `picture`)
// and the border colour.
finished_frame shown;
uint64_t shown_number = 0;
uint32_t shown_border_rgb = 0;
uint8_t shown_border_index = 0;
nanoseconds last_present = 0;
sdl::presenter_counts counts;
// How long a change of the picture (a frame, the border register) takes to reach the
// screen on average, for the sound to allow for (read by the audio thread): see
// picture_delay(). A present's own time, averaged, is part of it.
std::atomic<nanoseconds> delay_to_screen{0};
nanoseconds present_time = 0;   // the median of the last presents' times
constexpr int recent_size = 15;
nanoseconds recent_presents[recent_size] = {};
int recent_count = 0;
int recent_next = 0;

// Presenting with vsync: asked of the renderer, and then judged from the presents' times.
bool vsync = false;
vsync_judge judge;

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
    window_is_open = false;
    delay_to_screen = 0;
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

// Why the window could not be opened, for the main flow's error exit; what was made is
// taken down again.
std::string window_failed(const char* what) {
    char reason[512];
    std::snprintf(reason, sizeof reason, "cannot open the window for graphics mode (%s): %s", what, SDL_GetError());
    destroy_window();
    return reason;
}

// SDL falls back to drivers that show nothing when there is no display; for us that is
// no display at all. They are used only when asked for by name (SDL_VIDEODRIVER).
bool shows_nothing(const char* driver) {
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

bool init_video() {
    if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // Each driver that can show a window in turn; the reasons of all that failed go into
    // the message.
    char reasons[512] = "";
    size_t used = 0;
    int drivers = SDL_GetNumVideoDrivers();
    for (int i = 0; i < drivers; ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || shows_nothing(name)) continue;
        const char* why = nullptr;
        // Wayland's library finds its display in XDG_RUNTIME_DIR (unless the display is a
        // full path) and says so on standard error when it is not set: not tried then.
        const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
        if (std::strcmp(name, "wayland") == 0 && SDL_getenv("XDG_RUNTIME_DIR") == nullptr &&
            (wayland == nullptr || wayland[0] != '/')) {
            why = "XDG_RUNTIME_DIR is not set";
        } else {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
            bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            if (ok) return true;
            why = SDL_GetError();
        }
        if (used < sizeof reasons) {
            int n = std::snprintf(reasons + used, sizeof reasons - used, "%s%s: %s", used ? "; " : "", name, why);
            if (n > 0) used += static_cast<size_t>(n);
        }
    }
    // Where the X display was looked for, then what each driver said.
    const char* display = SDL_getenv("DISPLAY");
    char where[160];
    if (display == nullptr || display[0] == '\0')
        std::snprintf(where, sizeof where, "$DISPLAY is not set");
    else
        std::snprintf(where, sizeof where, "$DISPLAY is \"%.100s\", which cannot be reached", display);
    SDL_SetError("no display: %s (tried %s)", where, reasons[0] ? reasons : "no video driver");
    return false;
}

// Vsync where the renderer does it itself (an OpenGL one whose swap interval took); SDL
// would imitate it elsewhere by sleeping, which tears all the same. SDL_RENDER_VSYNC in
// the environment decides instead: 0 never, 1 always (imitated where need be).
bool ask_for_vsync() {
    if (SDL_GetHint(SDL_HINT_RENDER_VSYNC)) {
        // Asked for by the user: as SDL gives it.
        if (!SDL_GetHintBoolean(SDL_HINT_RENDER_VSYNC, SDL_FALSE)) return false;
        return SDL_RenderSetVSync(renderer, 1) == 0;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    if (SDL_RenderSetVSync(renderer, 1) == 0 && SDL_GL_GetSwapInterval() != 0) return true;
    SDL_RenderSetVSync(renderer, 0);
    return false;
}

void convert();

std::string open_window() {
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
        if (!init_video()) return window_failed("video");
        sdl_video_ready = true;
    }
    int width = 0;
    int height = 0;
    initial_window_size(width, height);
    window = SDL_CreateWindow("kuvakalastamo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return window_failed("window");
    sdl::watch_display(window);
    apply_icon();
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return window_failed("renderer");
    picture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                frame_width, frame_height);
    if (!picture) return window_failed("texture");
    SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
    vsync = ask_for_vsync();
    judge = vsync_judge{};
    present_time = 0;
    recent_count = 0;
    recent_next = 0;
    // Black until the main flow's first frame; a frame posted for an earlier window is not
    // taken again (the numbers go on).
    std::memset(&shown, 0, sizeof shown);
    convert();
    window_is_open = true;
    return {};
}

// The frame taken last through the DAC into the texture.
void convert() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture, nullptr, &pixels, &pitch) != 0) return;
    const uint8_t* src = shown.indices;
    auto* row = static_cast<uint8_t*>(pixels);
    for (int y = 0; y < frame_height; ++y, row += pitch) {
        auto* dst = reinterpret_cast<uint32_t*>(row);
        const uint8_t* end = src + frame_width;
        while (src != end) *dst++ = 0xFF000000u | shown.colours[*src++];
    }
    SDL_UnlockTexture(picture);
}

// Takes the newest finished frame into the texture, if there is one not yet taken. The
// border shows the colour its register holds now, from the palette of the frame shown.
bool take_newest() {
    const bool fresh = mailbox.take_newer(shown, shown_number);
    if (fresh) {
        convert();
        ++counts.frames_taken;
    }
    return fresh;
}

bool border_changed() { return ports.border() != shown_border_index; }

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
    shown_border_index = ports.border();
    shown_border_rgb = shown.colours[shown_border_index];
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

void time_present(nanoseconds took) {
    recent_presents[recent_next] = took;
    recent_next = (recent_next + 1) % recent_size;
    recent_count = std::min(recent_count + 1, recent_size);
    nanoseconds sorted[recent_size];
    std::copy(recent_presents, recent_presents + recent_count, sorted);
    std::nth_element(sorted, sorted + recent_count / 2, sorted + recent_count);
    present_time = sorted[recent_count / 2];
}

// Without vsync a new border is presented at once: it takes a present's time. With vsync
// it waits for the presenter's next turn at a refresh (half a refresh on average) and for
// the refresh at which that present is shown (one more).
void estimate_delay() {
    if (!window) {
        delay_to_screen = 0;
    } else if (vsync) {
        if (judge.state() == vsync_judge::verdict::paced) delay_to_screen = judge.refresh() * 3 / 2;
    } else {
        delay_to_screen = present_time;
    }
}

void present() {
    draw();
    SDL_RenderPresent(renderer);
    last_present = now_ns();
    ++counts.presents;
    estimate_delay();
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

// The window's pending events: key presses go to the key queue (Alt+Enter and F11 toggle
// full screen instead), closing the window queues Esc. True when the window must be drawn
// again (exposed, resized, toggled).
bool handle_events() {
    if (!window) return false;
    bool redraw = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            sdl::queue_key(27);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: sdl::queue_key(27); break;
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
                sdl::queue_key_press(key.sym, key.mod);
            }
            break;
        }
        default:
            break;
        }
    }
    return redraw;
}

// Runs what the main flow has asked for, in order.
void run_requests() {
    std::unique_lock<std::mutex> hold(bell_lock);
    while (!requests.empty()) {
        const std::function<void()>* work = requests.front();
        requests.erase(requests.begin());
        hold.unlock();
        (*work)();
        hold.lock();
        ++requests_done;
        answered.notify_all();
    }
}

// Waits until the bell rings or `deadline` passes; false once the end is asked for.
bool wait_for_bell(nanoseconds deadline) {
    std::unique_lock<std::mutex> hold(bell_lock);
    bell.wait_until(hold, steady::time_point(std::chrono::nanoseconds(deadline)),
                    [] { return rung || quit_requested; });
    rung = false;
    return !quit_requested;
}

// One refresh with vsync: the newest frame (or the one shown, again), and the present
// returns when the display has taken it. Once the presents are judged not to wait for the
// display, the frames are shown as they come instead.
void present_at_refresh() {
    take_newest();
    present();
    judge.presented(last_present);
    if (judge.state() == vsync_judge::verdict::unpaced) {
        SDL_RenderSetVSync(renderer, 0);
        vsync = false;
        estimate_delay();
        return;
    }
    // A window that is not shown may have presents return at once: no faster than the
    // display's refresh then.
    if (judge.state() == vsync_judge::verdict::paced && now_ns() - last_present < judge.refresh() / 2)
        sleep_until_ns(last_present + judge.refresh());
}

// Poll interval of the presenter without vsync, for the window's events and the border.
constexpr nanoseconds idle_poll = 2'000'000;

void presenter_main() {
    for (;;) {
        run_requests();
        const bool redraw = handle_events();
        if (!window) {
            if (!wait_for_bell(now_ns() + 100 * idle_poll)) break;
            continue;
        }
        if (vsync) {
            present_at_refresh();
            std::lock_guard<std::mutex> hold(bell_lock);
            rung = false;
            if (quit_requested) break;
            continue;
        }
        // Without vsync: each frame as it is finished (the show paces them), and the border
        // as soon as it changes, as the VGA shows a new overscan colour from the next line.
        const bool fresh = take_newest();
        const nanoseconds began = now_ns();
        if (fresh || redraw || border_changed()) {
            present();
            time_present(last_present - began);
        }
        if (!wait_for_bell(now_ns() + idle_poll)) break;
    }
    run_requests();
    // What SDL keeps for this thread (its error text): SDL frees it only for its own threads.
    SDL_TLSCleanup();
}

void shut_down_sdl();

// Runs `work` on the presenter (started on first use) and waits until it is done.
void on_presenter(const std::function<void()>& work) {
    if (presenter && std::this_thread::get_id() == presenter_id) {
        work();
        return;
    }
    if (!presenter) {
        presenter = new std::thread(presenter_main);
        presenter_id = presenter->get_id();
        std::atexit(shut_down_sdl);
    }
    std::unique_lock<std::mutex> hold(bell_lock);
    requests.push_back(&work);
    const uint64_t ticket = ++requests_queued;
    rung = true;
    bell.notify_one();
    answered.wait(hold, [ticket] { return requests_done >= ticket; });
}

void shut_down_sdl() {
    // (The presenter itself never ends the program; were it to, it could not wait for itself.)
    if (presenter && std::this_thread::get_id() == presenter_id) return;
    if (presenter) {
        on_presenter([] {
            destroy_window();
            if (sdl_video_ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
            sdl_video_ready = false;
        });
        {
            std::lock_guard<std::mutex> hold(bell_lock);
            quit_requested = true;
        }
        bell.notify_one();
        presenter->join();
        delete presenter;
        presenter = nullptr;
    }
    SDL_Quit();
}

}  // namespace

void set_video_mode(int mode) {
    terminal::prepare();
    // A BIOS mode set clears the frame memory and resets the palette and the border.
    std::memset(frame, 0, sizeof frame);
    ports.reset();
    if (mode == mode_graphics) {
        std::string failure;
        on_presenter([&failure] {
            if (!window) failure = open_window();
        });
        if (!failure.empty()) fatal("%s", failure.c_str());
        current_mode = mode_graphics;
        post_frame();
        pacer.restart(now_ns());
    } else {
        // Keys typed into the window before it goes stay in the keyboard buffer.
        on_presenter([] {
            handle_events();
            destroy_window();
        });
        current_mode = mode_text;
    }
}

int video_mode() { return current_mode; }

uint8_t* frame_memory() { return frame; }

// A new border colour (the sync callback, on the timer or audio thread) is shown at once,
// not with the next frame: the presenter is woken for it.
void port_out(uint16_t port, uint8_t value) {
    const uint8_t border = ports.border();
    ports.out(port, value);
    if (port == 0x3C9) palette_written = true;   // the DAC: the main flow only
    if (port == 0x3C0 && ports.border() != border && window_is_open) ring();
}

uint8_t port_in(uint16_t port) { return ports.in(port); }

// At most one a tick of the show's clock; the presenter shows it at the display's next
// refresh (vsync) or at once.
void present_frame() {
    if (!window_is_open) return;
    sleep_until_ns(pacer.release(now_ns()));
    post_frame();
}

void present_palette() { present_frame(); }

void set_window_icon(const uint32_t* words, int width, int height) {
    if (!words || width <= 0 || height <= 0) return;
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
    on_presenter([&made] {
        icon = std::move(made);
        apply_icon();
    });
}

// The presenter keeps the window alive and shows a new border by itself. A palette set
// while no frames come (before the pictures start) is handed over with the frame memory,
// at most once a tick, so that the border shows its colours.
void idle() {
    if (window_is_open && palette_written) {
        const nanoseconds now = now_ns();
        if (now >= pacer.last_release() + mode_13_tick) {
            pacer.release(now);
            post_frame();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace sdl {

bool window_open() { return window_is_open; }

void run_on_presenter(const std::function<void()>& work) { on_presenter(work); }

SDL_Window* current_window() { return window; }

void pump_events() {
    on_presenter([] {
        if (handle_events() && window) present();
    });
}

void set_window_size(int width, int height) {
    on_presenter([width, height] {
        if (!window) return;
        SDL_SetWindowSize(window, width, height);
        handle_events();
    });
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
    bool ok = false;
    on_presenter([&] {
        if (!window) return;
        handle_events();
        take_newest();
        SDL_GetRendererOutputSize(renderer, &width, &height);
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        draw();
        ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0;
        SDL_RenderPresent(renderer);
    });
    if (!ok) return false;
    for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
    return true;
}

bool fullscreen() {
    bool full = false;
    on_presenter([&full] { full = is_fullscreen(); });
    return full;
}

presenter_counts presented_so_far() {
    presenter_counts now;
    on_presenter([&now] { now = counts; });
    return now;
}

nanoseconds picture_delay() { return delay_to_screen.load(); }

bool presenting_with_vsync() {
    bool on = false;
    on_presenter([&on] { on = window && vsync; });
    return on;
}

}  // namespace sdl
}  // namespace platform

// For builds with LeakSanitizer: SDL 2.26 opens a D-Bus connection (screen saver, input
// methods) and never gives libdbus's memory back at SDL_Quit. Not our allocation, so not
// reported. Without the sanitizer nothing calls this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
