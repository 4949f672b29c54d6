// The window of mode 0x13 on the presenter thread: SDL's video started, the window, its
// renderer and textures made, the frame memory shown through the DAC palette at 4:3 with
// the overscan border around it, scaled sharply, the window's events, full screen, and the
// time a change takes to reach the screen.
#include "platform/sdl_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/screen_layout.h"

namespace platform::sdl {
namespace {

// Asked for on the command line: windows open in full screen.
std::atomic<bool> full_screen_at_open{false};

using steady = std::chrono::steady_clock;

nanoseconds now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch()).count();
}

void sleep_until_ns(nanoseconds t) {
    std::this_thread::sleep_until(steady::time_point(std::chrono::nanoseconds(t)));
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
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
        bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (ok) return true;
        if (used < sizeof reasons) {
            int n = std::snprintf(reasons + used, sizeof reasons - used, "%s%s: %s", used ? "; " : "", name,
                                  SDL_GetError());
            if (n > 0) used += static_cast<size_t>(n);
        }
    }
    SDL_SetError("no display (%s)", reasons[0] ? reasons : "no video driver");
    return false;
}

// Vsync where the renderer does it itself (an OpenGL one whose swap interval took); SDL
// would imitate it elsewhere by sleeping, which tears all the same. SDL_RENDER_VSYNC in
// the environment decides instead: 0 never, 1 always (imitated where need be).
bool ask_for_vsync(SDL_Renderer* renderer) {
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

// The OpenGL renderer is a software one (Mesa's llvmpipe, softpipe or swrast, as in
// virtual machines and remote desktops): `name` is what OpenGL calls itself.
bool software_opengl(SDL_Renderer* renderer, std::string& name) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer's context is current on this thread once it is made.
    using get_string = const unsigned char* (*)(unsigned);
    const auto gl_string = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
    if (!gl_string) return false;
    const auto* text = reinterpret_cast<const char*>(gl_string(0x1F01));   // GL_RENDERER
    if (!text) return false;
    name = text;
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

}  // namespace

// Without a GPU, SDL's own software renderer with the window's plain framebuffer draws the
// same picture for a third of the processor time of a software OpenGL, and shows more
// frames. SDL_RENDER_DRIVER (SDL's own hint) chooses otherwise. Which renderer it is, is
// said once a run on standard error (the console texts of standard output are the show's
// own).
void presenter_window::make_renderer() {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    std::string gl_name;
    std::string why;
    if (renderer_ && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && software_opengl(renderer_, gl_name)) {
        SDL_DestroyRenderer(renderer_);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        why = " (OpenGL here is " + gl_name + ", drawn without a GPU; SDL_RENDER_DRIVER=opengl to use it all the same)";
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return;
    const bool first = renderer_name_.empty();
    renderer_name_ = info.name;
    if (first) std::fprintf(stderr, "Window: SDL's %s renderer%s\n", info.name, why.c_str());
}

void presenter_window::apply_icon() {
    if (!window_ || icon_.empty()) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon_.data(), icon_size, icon_size, 32,
                                                              icon_size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
}

void presenter_window::set_icon(std::vector<uint32_t> icon) {
    icon_ = std::move(icon);
    apply_icon();
}

void presenter_window::close() {
    if (window_) unwatch_window();
    shared_.window_is_open = false;
    shared_.delay_to_screen = 0;
    covering_display_ = false;
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    if (picture_) SDL_DestroyTexture(picture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    enlarged_ = nullptr;
    enlarged_w_ = 0;
    enlarged_h_ = 0;
    picture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

void presenter_window::end_video() {
    close();
    if (video_ready_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_ready_ = false;
}

// Why the window could not be opened, for the main flow's error exit; what was made is
// taken down again.
std::string presenter_window::failed(const char* what) {
    char reason[512];
    std::snprintf(reason, sizeof reason, "cannot open the window for graphics mode (%s): %s", what, SDL_GetError());
    close();
    return reason;
}

std::string presenter_window::open() {
    if (!video_ready_) {
        // Our own SIGINT / SIGTERM handlers restore the terminal; SDL's must not replace
        // them. Closing the window is the program's Esc, not a request to quit SDL.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // The window class the desktop groups and names the window by (X11 reads it when
        // its video starts); one set by the user is kept.
        SDL_setenv("SDL_VIDEO_X11_WMCLASS", "kuvakalastamo", 0);
        if (!init_video()) return failed("video");
        video_ready_ = true;
    }
    int width = 0;
    int height = 0;
    initial_window_size(width, height);
    window_ = SDL_CreateWindow("kuvakalastamo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return failed("window");
    watch_display(window_);
    apply_icon();
    make_renderer();
    if (!renderer_) return failed("renderer");
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 frame_width, frame_height);
    if (!picture_) return failed("texture");
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    vsync_ = ask_for_vsync(renderer_);
    judge_ = vsync_judge{};
    present_time_ = 0;
    recent_count_ = 0;
    recent_next_ = 0;
    // Black until the main flow's first frame; a frame posted for an earlier window is not
    // taken again (the numbers go on).
    std::memset(&shown_, 0, sizeof shown_);
    convert();
    shared_.window_is_open = true;
    if (full_screen_at_open.load()) toggle_fullscreen();
    return {};
}

// The frame taken last through the DAC into the texture.
void presenter_window::convert() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) != 0) return;
    const uint8_t* src = shown_.indices;
    auto* row = static_cast<uint8_t*>(pixels);
    for (int y = 0; y < frame_height; ++y, row += pitch) {
        auto* dst = reinterpret_cast<uint32_t*>(row);
        const uint8_t* end = src + frame_width;
        while (src != end) *dst++ = 0xFF000000u | shown_.colours[*src++];
    }
    SDL_UnlockTexture(picture_);
}

// The border shows the colour its register holds now, from the palette of the frame shown.
bool presenter_window::take_newest() {
    const bool fresh = shared_.mailbox.take_newer(shown_, shown_number_);
    if (fresh) {
        convert();
        ++counts_.frames_taken;
    }
    return fresh;
}

bool presenter_window::border_changed() const { return shared_.ports.border() != shown_border_index_; }

// The enlarged picture for a picture rectangle of w x h: null where w and h are whole
// multiples of the frame (nearest sampling is exact there) or the renderer has no
// render targets.
SDL_Texture* presenter_window::enlarged_for(int w, int h) {
    const int kx = std::max(1, w / frame_width);
    const int ky = std::max(1, h / frame_height);
    if (kx * frame_width == w && ky * frame_height == h) return nullptr;
    const int ew = kx * frame_width;
    const int eh = ky * frame_height;
    if (enlarged_ && enlarged_w_ == ew && enlarged_h_ == eh) return enlarged_;
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    enlarged_ = nullptr;
    if (!SDL_RenderTargetSupported(renderer_)) return nullptr;
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, ew, eh);
    if (!enlarged_) return nullptr;
    SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    enlarged_w_ = ew;
    enlarged_h_ = eh;
    return enlarged_;
}

void presenter_window::draw() {
    shown_border_index_ = shared_.ports.border();
    shown_border_rgb_ = shown_.colours[shown_border_index_];
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    window_layout layout = layout_for(w, h);
    SDL_Rect target{layout.picture.x, layout.picture.y, layout.picture.w, layout.picture.h};
    SDL_Texture* source = picture_;
    if (SDL_Texture* big = enlarged_for(target.w, target.h);
        big && SDL_SetRenderTarget(renderer_, big) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        source = big;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawColor(renderer_, (shown_border_rgb_ >> 16) & 0xFF, (shown_border_rgb_ >> 8) & 0xFF,
                           shown_border_rgb_ & 0xFF, 255);
    SDL_Rect border{layout.border.x, layout.border.y, layout.border.w, layout.border.h};
    SDL_RenderFillRect(renderer_, &border);
    SDL_RenderCopy(renderer_, source, nullptr, &target);
}

void presenter_window::time_present(nanoseconds took) {
    recent_presents_[recent_next_] = took;
    recent_next_ = (recent_next_ + 1) % recent_size;
    recent_count_ = std::min(recent_count_ + 1, recent_size);
    nanoseconds sorted[recent_size];
    std::copy(recent_presents_, recent_presents_ + recent_count_, sorted);
    std::nth_element(sorted, sorted + recent_count_ / 2, sorted + recent_count_);
    present_time_ = sorted[recent_count_ / 2];
}

// Without vsync a new border is presented at once: it takes a present's time. With vsync
// it waits for the presenter's next turn at a refresh (half a refresh on average) and for
// the refresh at which that present is shown (one more).
void presenter_window::estimate_delay() {
    if (!window_) {
        shared_.delay_to_screen = 0;
    } else if (vsync_) {
        if (judge_.state() == vsync_judge::verdict::paced) shared_.delay_to_screen = judge_.refresh() * 3 / 2;
    } else {
        shared_.delay_to_screen = present_time_;
    }
}

void presenter_window::present() {
    draw();
    SDL_RenderPresent(renderer_);
    last_present_ = now_ns();
    ++counts_.presents;
    estimate_delay();
}

void presenter_window::present_timed() {
    const nanoseconds began = now_ns();
    present();
    time_present(last_present_ - began);
}

void presenter_window::present_at_refresh() {
    take_newest();
    present();
    judge_.presented(last_present_);
    if (judge_.state() == vsync_judge::verdict::unpaced) {
        SDL_RenderSetVSync(renderer_, 0);
        vsync_ = false;
        estimate_delay();
        return;
    }
    // A window that is not shown may have presents return at once: no faster than the
    // display's refresh then.
    if (judge_.state() == vsync_judge::verdict::paced && now_ns() - last_present_ < judge_.refresh() / 2)
        sleep_until_ns(last_present_ + judge_.refresh());
}

// Full screen is the desktop's size. Without a window manager nobody acts on SDL's request
// for it, so the window itself is moved and sized to cover its display, and given back its
// place and size on the way back.
bool presenter_window::is_fullscreen() const {
    return window_ && (covering_display_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
}

void presenter_window::toggle_fullscreen() {
    const bool full = is_fullscreen();
    if (!full) {
        SDL_GetWindowPosition(window_, &windowed_place_.x, &windowed_place_.y);
        SDL_GetWindowSize(window_, &windowed_place_.w, &windowed_place_.h);
    }
    if (covering_display_ || (!full && !window_manager_running(window_))) {
        SDL_Rect place = windowed_place_;
        if (!full && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &place) != 0)
            place = windowed_place_;
        SDL_SetWindowPosition(window_, place.x, place.y);
        SDL_SetWindowSize(window_, place.w, place.h);
        covering_display_ = !full;
    } else {
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
}

bool presenter_window::handle_events() {
    if (!window_) return false;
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
    return redraw;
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

bool presenter_window::read_back(std::vector<uint32_t>& pixels, int& width, int& height) {
    if (!window_) return false;
    handle_events();
    take_newest();
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    draw();
    const bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0;
    SDL_RenderPresent(renderer_);
    return ok;
}

void start_full_screen() { full_screen_at_open.store(true); }

}  // namespace platform::sdl
