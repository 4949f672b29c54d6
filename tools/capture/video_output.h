// The --video output: the encoders asked for before the show, the picture's parts and the
// sound encoded while it plays, and after it the join of both into the file with its
// title and one chapter per scene.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ffmpeg.h"
#include "options.h"
#include "sound_lane.h"
#include "video_parts.h"

namespace capture {

class video_output {
public:
    // What every wait on ffmpeg looks at to give up (a signal to end the capture).
    void set_give_up(std::function<bool()> give_up) { give_up_ = std::move(give_up); }
    // Before any output is touched: ffmpeg on PATH, a name whose ending names a format, and
    // the encoders this ffmpeg must have (asked with a time bound). False with `error`.
    bool check(const options& o, std::string& error);
    // Starts the lanes and the sound's encoder. `folder`: the temporary folder; `sound`:
    // the WAV file the kit writes; `out`: where the join writes (the output's temporary
    // name, or the device).
    bool start(const options& o, const std::string& folder, const picture_layout& layout, const std::string& sound,
               const std::string& out, std::string& error);

    // Poll k is the first written: the video and its sound start with the video frame of
    // it. Poll `k` is of scene `scene` (for the chapters).
    void poll_written(int64_t k, int scene);
    // The next video frame; false (see error()) once an encoder failed.
    bool add(const platform::vga_ports& ports, const uint8_t* memory) { return parts_->add(ports, memory); }
    std::string error() { return parts_->error(); }
    // The video frame of poll k, or -1 when none shows it.
    int64_t frame_of_poll(int64_t k) const;

    // After the show: waits for the encoders (calling `tick` a few times a second and
    // giving up when `give_up` says), joins picture and sound. `sound_end`: the last sound
    // frame (44100 a second) of the polls written, or UINT64_MAX for the whole file.
    // Returns 0, or 1 with the message printed (ffmpeg's own words after it).
    int finish(uint64_t sound_end, bool cut_sound, const std::function<void()>& tick,
               const std::function<bool()>& give_up);
    // Stops every encoder at once.
    void abort();

    int64_t frames_added() const { return parts_ ? parts_->frames_added() : 0; }
    int64_t frames_encoded() const { return parts_ ? parts_->frames_encoded() : 0; }
    int64_t parts() const { return parts_ ? parts_->parts() : 0; }
    const codec_info* codec() const { return codec_; }
    bool has_sound() const { return with_sound_; }
    // Seconds spent waiting for the encoders and joining.
    double encode_seconds() const { return encode_seconds_; }
    double join_seconds() const { return join_seconds_; }

private:
    std::string why(const std::string& what, const std::string& log) const;

    options opt_;
    std::string ffmpeg_;
    std::string folder_;
    std::string kit_sound_;
    std::string out_;
    const codec_info* codec_ = nullptr;
    bool with_sound_ = true;
    std::unique_ptr<video_parts> parts_;
    std::unique_ptr<sound_lane> sound_;   // null: the join encodes the WAV file
    std::string sound_file_;
    int64_t first_frame_ = -1;            // at the video's rate, counted from the show's start
    uint64_t priming_ = 0;                // sound frames left out at the start (see start())
    std::vector<chapter> chapters_;
    int last_scene_ = -1;
    double encode_seconds_ = 0, join_seconds_ = 0;
    std::function<bool()> give_up_;
};

// The seconds of a bounded wait for ffmpeg's list of encoders.
constexpr int encoder_query_seconds = 20;

// Runs a question to ffmpeg (its list of encoders, a format's help) with a time bound and
// `give_up`, keeping its answer in `output`; what it says on standard error is kept too
// and follows the capture's own line in `error` when it fails. Returns its status.
int ask_ffmpeg(const std::string& ffmpeg, const std::vector<std::string>& args, std::string& output,
               const std::function<bool()>& give_up, std::string& error);

}  // namespace capture
