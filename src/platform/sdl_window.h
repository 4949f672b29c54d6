// The live back-end's window: what the main flow, the sync callback and the presenter
// share (the ports, the mailbox of finished frames), and the window with its renderer,
// which the presenter thread owns alone.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/presenting.h"
#include "platform/sdl_backend.h"
#include "platform/vga_ports.h"
#include "platform/video.h"

namespace platform::sdl {

// What a present hands over: the frame memory and the DAC palette as 0x00RRGGBB.
struct finished_frame {
    uint8_t indices[frame_bytes];
    uint32_t colours[256];
};

// Shared by the main flow, the sync callback and the presenter; each member is safe to use
// from any of them.
struct shared_video {
    // The DAC is written by the main flow only; the border by the sync callback (timer or
    // audio thread) and read by the presenter at every present.
    vga_ports ports;
    frame_mailbox<finished_frame> mailbox;
    std::atomic<bool> window_is_open{false};
    // How long a change of the picture (a frame, the border register) takes to reach the
    // screen on average, for the sound to allow for (read by the audio thread): see
    // picture_delay().
    std::atomic<nanoseconds> delay_to_screen{0};
};

// The window, its renderer and textures, and what they show. Owned by the presenter
// thread: no other thread touches it.
class presenter_window {
public:
    explicit presenter_window(shared_video& shared) : shared_(shared) {}

    // Opens the window (SDL's video started on first use); "" or why it could not be
    // opened, what was made taken down again.
    std::string open();
    // Takes the window down; SDL's video stays up.
    void close();
    // The window closed and SDL's video ended.
    void end_video();
    SDL_Window* window() const { return window_; }
    bool vsync() const { return vsync_; }

    // Takes the newest finished frame into the picture, if there is one not yet taken.
    bool take_newest();
    // The border register differs from the border shown.
    bool border_changed() const;
    // The picture and the border drawn and put on the screen.
    void present();
    // A present timed, for the delay without vsync.
    void present_timed();
    // One refresh with vsync: the newest frame (or the one shown, again), presented when
    // the display takes it. Once the presents are judged not to wait for the display, the
    // frames are shown as they come instead.
    void present_at_refresh();

    // The window's pending events: key presses go to the key queue (Alt+Enter and F11
    // toggle full screen instead), closing the window queues Esc. True when the window
    // must be drawn again (exposed, resized, toggled).
    bool handle_events();
    bool is_fullscreen() const;
    // The window's icon: icon_size x icon_size ARGB words.
    static constexpr int icon_size = 64;
    void set_icon(std::vector<uint32_t> icon);
    // The window as it shows now, read back as 0x00RRGGBB words.
    bool read_back(std::vector<uint32_t>& pixels, int& width, int& height);
    const presenter_counts& counts() const { return counts_; }
    // The name of the renderer the window was last drawn with, empty before the first.
    const std::string& renderer_name() const { return renderer_name_; }

private:
    void apply_icon();
    void convert();
    SDL_Texture* enlarged_for(int w, int h);
    void draw();
    void time_present(nanoseconds took);
    void estimate_delay();
    void toggle_fullscreen();
    std::string failed(const char* what);
    void make_renderer();

    shared_video& shared_;
    bool video_ready_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::string renderer_name_;
    SDL_Texture* picture_ = nullptr;
    // Sharp scaling to a size that is not a whole multiple: the picture is first enlarged
    // with nearest sampling, by the largest whole multiple that fits on each axis, into
    // this texture, which is then drawn at the final size with linear filtering. Each frame
    // pixel so covers the same area on the screen, within one screen pixel, with no blur
    // inside it.
    SDL_Texture* enlarged_ = nullptr;
    int enlarged_w_ = 0;
    int enlarged_h_ = 0;

    // What the window shows: the frame taken last (its number and its colours, in
    // `picture_`) and the border colour.
    finished_frame shown_{};
    uint64_t shown_number_ = 0;
    uint32_t shown_border_rgb_ = 0;
    uint8_t shown_border_index_ = 0;
    nanoseconds last_present_ = 0;
    presenter_counts counts_;
    // A present's own time: the median of the last presents' times.
    nanoseconds present_time_ = 0;
    static constexpr int recent_size = 15;
    nanoseconds recent_presents_[recent_size] = {};
    int recent_count_ = 0;
    int recent_next_ = 0;

    // Presenting with vsync: asked of the renderer, and then judged from the presents'
    // times.
    bool vsync_ = false;
    vsync_judge judge_;

    // Full screen made by covering the display with the window (see toggle_fullscreen),
    // and the window's place before full screen.
    bool covering_display_ = false;
    SDL_Rect windowed_place_{};

    std::vector<uint32_t> icon_;
};

}  // namespace platform::sdl
