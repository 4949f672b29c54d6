// What the capture tool writes while the show runs: one call per `show` (frame memory,
// scene list) and one per song poll (poll list, PNG and video frames, progress), and the
// work after the show (the sound cut to the frame range, the video joined with its sound,
// every output put in place). The outputs, the progress line, the video and the range and
// stops of the show are units of their own; this one hands each what the show gives.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/observer.h"
#include "options.h"
#include "outputs.h"
#include "platform/vga_ports.h"
#include "png_queue.h"
#include "progress.h"
#include "show_limits.h"
#include "song_limit.h"
#include "work_folder.h"
#include "audio_output.h"
#include "video_output.h"

namespace capture {

// The exit status of a capture stopped at the --max-seconds limit.
constexpr int limit_status = 3;

class recorder : public show_observer {
public:
    recorder() = default;
    recorder(const recorder&) = delete;
    recorder& operator=(const recorder&) = delete;

    // Checks everything that can be checked before an output is touched (the names, the
    // encoders, the space for the temporary files), then opens the outputs under their
    // temporary names and starts ffmpeg. False with `error` naming the file and the reason.
    // The --max-seconds limit is followed with `limit` while the show plays.
    bool open(const options& o, song_limit_check* limit, std::string& error);
    // Where the kit's WAV-file device writes the music.
    const std::string& kit_wav() const { return kit_wav_; }
    // Whether any output holds the sound (--wav, a video, --audio).
    bool writes_sound() const { return writes_sound_; }

    void on_show();   // after every present of a new frame
    // Frames drawn elsewhere (frame_drawn tells when each is done) instead of in the frame
    // memory by the time they are presented.
    void set_deferred(bool on) { deferred_ = on; }
    // Called before a failed output ends the process in the middle of the show: stops
    // whatever draws frames elsewhere.
    void set_stop_drawing(std::function<void()> stop) { stop_drawing_ = std::move(stop); }
    // Show `number` (counted from 0) is drawn: its frame memory, as it stays until the next
    // call. The outputs that wait for it are written now. Called in order of shows.
    void frame_drawn(int64_t number, const uint8_t* memory);
    // The show's run: its scene for the scene list, and every song poll (one video frame).
    void timeline_started(const show_state& show) override { show_ = &show; }
    void timeline_ended() override { show_ = nullptr; }
    void on_poll(const song_state& song, const show_state& show) override;
    // Only the frames of polls that are written are drawn.
    bool wants_pixels(const show_state& show) override;

    // After the show: completes the outputs, puts them in place and prints the closing
    // note. Returns the exit status: 0; 1 when an output could not be finished; the
    // limit's status. After SIGTERM (or a second signal) the video is removed.
    int finish();
    // After a signal that ends the capture: removes the temporary files and says so.
    void remove_temporary_files();
    // Whether the show was stopped at the limit.
    bool stopped_at_limit() const { return limits_.stopped_at_limit(polls_done_); }

private:
    // An output that needs the frame memory of a show: the show's own frame in --frames
    // (poll -1), or the picture of a poll (PNG, video, thumbnail) with the registers as
    // they stood.
    struct pending_output {
        int64_t show = 0;
        int64_t poll = -1;
        bool png = false;
        bool video = false;
        bool thumbnail = false;
        std::unique_ptr<platform::vga_ports> ports;   // null: the registers now
    };
    // Writes the output now when its show is drawn (or there is none yet), else later.
    void need(pending_output out);
    void write_output(const pending_output& out, const uint8_t* memory);
    void write_line(out_file::output& f, const char* text);

    [[noreturn]] void fail(const std::string& what);
    void check_sound_device(const char* when);
    int drop_video();
    void progress(bool final_line);
    void progress_tick();
    bool check_space(std::string& error);
    int finish_sound();
    // What the range waited for: "scene N" or "--from-frame A".
    std::string range_start() const;
    int finish_video();
    int finish_audio();
    bool finish_thumbnail();

    options opt_;
    show_limits limits_;
    output_set out_;
    progress_line line_;
    work_folder temp_;
    std::unique_ptr<video_output> video_;
    std::unique_ptr<audio_output> audio_;
    std::unique_ptr<png_queue> pngs_;
    song_limit_check* limit_check_ = nullptr;
    const show_state* show_ = nullptr;   // while the timeline plays
    std::string kit_wav_;
    bool writes_sound_ = false;
    picture_layout layout_;
    std::vector<uint8_t> thumbnail_png_;   // the thumbnail's file once its frame is drawn
    bool thumbnail_taken_ = false;

    int64_t polls_done_ = 0;
    int64_t shows_done_ = 0;
    int64_t frames_in_range_ = 0;
    bool deferred_ = false;
    std::function<void()> stop_drawing_;
    int64_t drawn_ = 0;                        // shows drawn so far
    const uint8_t* drawn_memory_ = nullptr;    // the frame memory of the last of them
    std::deque<pending_output> pending_;
    bool finishing_said_ = false;              // a signal while the video is finished was answered
};

// Frames of sound in one poll: the kit renders 44100 / 70 per poll.
constexpr uint64_t sound_rate = 44100;
constexpr uint64_t sound_frames_per_poll = 630;
constexpr int video_fps = 70;
// Threads that share the show's pixel work while encoders run, unless --threads says.
constexpr int video_render_threads = 2;

}  // namespace capture
