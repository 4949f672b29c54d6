// What the capture tool writes while the show runs: one call per `show` (frame memory,
// scene list) and one per song poll (poll list, PNG and video frames, progress), and the
// work after the show (the sound cut to the frame range, the video joined with its sound).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/observer.h"
#include "ffmpeg.h"
#include "options.h"
#include "platform/vga_ports.h"
#include "png_queue.h"
#include "song_limit.h"
#include "sound_lane.h"
#include "video_parts.h"

namespace capture {

class recorder : public show_observer {
public:
    recorder() = default;
    recorder(const recorder&) = delete;
    recorder& operator=(const recorder&) = delete;
    ~recorder();

    // Makes every output path absolute (the show runs in the data folder), opens the files,
    // makes the PNG folder and starts ffmpeg. False with `error` naming the file and the
    // reason when an output cannot be written.
    bool open(const options& o, std::string& error);
    // Where the kit's WAV-file device writes the music.
    const std::string& kit_wav() const { return kit_wav_; }

    void on_show();   // after every present of a new frame
    // Frames drawn elsewhere (frame_drawn tells when each is done) instead of in the frame
    // memory by the time they are presented.
    void set_deferred(bool on) { deferred_ = on; }
    // Called before a failed output ends the process in the middle of the show: stops
    // whatever draws frames elsewhere.
    void set_stop_drawing(std::function<void()> stop) { stop_drawing_ = std::move(stop); }
    // The --max-seconds limit, followed while the show plays: its warning is printed once
    // it is known, and the frames stop at it when it applies (waiting for the answer
    // before the limit's last poll is done).
    void set_song_limit(song_limit_check* check) { limit_check_ = check; }
    // Whether the limit applied.
    bool limit_applied() const { return limit_applied_; }
    // Show `number` (counted from 0) is drawn: its frame memory, as it stays until the next
    // call. The outputs that wait for it are written now. Called in order of shows.
    void frame_drawn(int64_t number, const uint8_t* memory);
    // The show's run: its scene for the scene list, and every song poll (one video frame).
    void timeline_started(const show_state& show) override { show_ = &show; }
    void timeline_ended() override { show_ = nullptr; }
    void on_poll(const song_state& song, const show_state& show) override;
    // Only the frames of polls that are written are drawn.
    bool wants_pixels(const show_state& show) override;

    // After the show: completes the outputs and prints the closing note. Returns the exit
    // status (0, or 1 when an output could not be finished). After an interrupt the video
    // is finished with the frames recorded, or removed when the interrupt drops it.
    int finish();
    // Removes the temporary folder now and says so (after an interrupt).
    void remove_temporary_files();
    // Whether the show was stopped at --to-frame (or the limit that set it).
    bool reached_limit() const { return opt_.to_frame >= 0 && polls_done_ > opt_.to_frame && stop_after_ < 0; }

private:
    // An output that needs the frame memory of a show: the show's own frame in --frames
    // (poll -1), or the picture of a poll (PNG, video) with the registers as they stood.
    struct pending_output {
        int64_t show = 0;
        int64_t poll = -1;
        bool video = false;
        std::unique_ptr<platform::vga_ports> ports;   // null: the registers now
    };
    // Writes the output now when its show is drawn (or there is none yet), else later.
    void need(int64_t show, int64_t poll, bool video);
    void write_output(const pending_output& out, const uint8_t* memory);

    [[noreturn]] void fail(const std::string& what);
    bool writes(int64_t k) const { return opt_.in_range(k) && (stop_after_ < 0 || k <= stop_after_); }
    void notice_interrupt(int64_t k);
    void apply_song_limit();
    int drop_video();
    void write_or_fail(std::FILE* f, const std::string& name, const void* data, size_t size);
    void progress(bool final_line);
    void progress_tick();
    bool make_temp_dir(std::string& error);
    bool open_video(std::string& error);
    int finish_video(const std::string& sound);

    options opt_;
    const show_state* show_ = nullptr;   // while the timeline plays
    std::string kit_wav_;
    std::string temp_dir_;
    std::FILE* polls_ = nullptr;
    std::FILE* frames_ = nullptr;
    std::FILE* scenes_ = nullptr;

    std::string ffmpeg_;
    picture_layout layout_;
    std::unique_ptr<video_parts> video_;
    std::unique_ptr<sound_lane> sound_;   // null: the join encodes the WAV file
    std::string sound_file_;
    const codec_info* codec_ = nullptr;
    int64_t first_video_frame_ = -1;   // at the video's rate, counted from the show's start

    std::unique_ptr<png_queue> pngs_;
    song_limit_check* limit_check_ = nullptr;   // until its answer is taken
    bool limit_applied_ = false;
    int64_t polls_done_ = 0;
    int64_t shows_done_ = 0;
    int64_t frames_in_range_ = 0;
    int64_t stop_after_ = -1;          // an interrupt stopped the show after this poll
    bool deferred_ = false;
    std::function<void()> stop_drawing_;
    bool scene_found_ = false;                 // --scene: its first show has been seen
    int64_t drawn_ = 0;                        // shows drawn so far
    const uint8_t* drawn_memory_ = nullptr;    // the frame memory of the last of them
    std::deque<pending_output> pending_;
    uint32_t last_position_ = 0;
    uint32_t last_row_ = 0;

    using clock = std::chrono::steady_clock;
    clock::time_point started_ = clock::now();
    clock::time_point last_progress_ = started_;
    bool terminal_ = false;
    int last_tenth_ = 0;             // the last tenth of the work reported without a terminal
    uint32_t rows_seen_ = 1;         // rows of the patterns seen so far, for the estimate
};

// Frames of sound in one poll: the kit renders 44100 / 70 per poll.
constexpr uint64_t sound_rate = 44100;
constexpr uint64_t sound_frames_per_poll = 630;
constexpr int video_fps = 70;
// Threads that share the show's pixel work while encoders run, unless --threads says.
constexpr int video_render_threads = 2;

}  // namespace capture
