// What the capture tool writes while the show runs: one call per `show` (frame memory,
// scene list) and one per song poll (poll list, PNG and video frames, progress), and the
// work after the show (the sound cut to the frame range, the video joined with its sound).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/observer.h"
#include "ffmpeg.h"
#include "options.h"
#include "png_queue.h"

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
    // The show's run: its scene for the scene list, and every song poll (one video frame).
    void timeline_started(const show_state& show) override { show_ = &show; }
    void timeline_ended() override { show_ = nullptr; }
    void on_poll(const song_state& song, const show_state& show) override;

    // After the show: completes the outputs and prints the closing note. Returns the exit
    // status (0, or 1 when an output could not be finished).
    int finish();

private:
    [[noreturn]] void fail(const std::string& what);
    void write_or_fail(std::FILE* f, const std::string& name, const void* data, size_t size);
    void progress(bool final_line);
    bool make_temp_dir(std::string& error);

    options opt_;
    const show_state* show_ = nullptr;   // while the timeline plays
    std::string kit_wav_;
    std::string temp_dir_;
    std::FILE* polls_ = nullptr;
    std::FILE* frames_ = nullptr;
    std::FILE* scenes_ = nullptr;

    std::string ffmpeg_;
    std::string video_picture_;   // the encoded picture before the sound is added
    child_process encoder_;
    bool encoding_ = false;

    std::unique_ptr<png_queue> pngs_;
    std::vector<uint8_t> rgb_;
    int64_t polls_done_ = 0;
    int64_t shows_done_ = 0;
    int64_t frames_in_range_ = 0;
    uint32_t last_position_ = 0;
    uint32_t last_row_ = 0;

    using clock = std::chrono::steady_clock;
    clock::time_point started_ = clock::now();
    clock::time_point last_progress_ = started_;
    bool terminal_ = false;
};

// Frames of sound in one video frame: the kit renders 44100 / 70 per poll.
constexpr uint64_t sound_frames_per_poll = 630;
constexpr int video_fps = 70;

}  // namespace capture
