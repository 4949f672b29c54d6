// The video's sound encoded while the show runs: a thread follows the kit's WAV file as it
// grows and feeds the samples of the video's span to an ffmpeg of its own, so that the
// sound is ready when the picture is and the join only copies both.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg.h"

namespace capture {

class sound_lane {
public:
    sound_lane() = default;
    ~sound_lane();
    sound_lane(const sound_lane&) = delete;
    sound_lane& operator=(const sound_lane&) = delete;

    // Encodes 16-bit stereo 44100 Hz samples from the WAV file `wav` (being written, with its
    // 44-byte header) into `out` with the codec arguments `codec`, never past sound frame
    // `limit`. What ffmpeg says goes to the file `log`.
    bool start(const std::string& ffmpeg, const std::string& wav, const std::string& out,
               const std::vector<std::string>& codec, uint64_t limit, std::string& error, const std::string& log = "");
    // The first sound frame to encode; nothing is fed before it is known.
    void set_first(uint64_t frame);
    // The WAV file is complete: encode up to sound frame `end` (or its end) and finish.
    // Returns ffmpeg's exit status (or -1, also when the rules give the wait up).
    int finish(uint64_t end, const wait_rules& rules = {});

private:
    void feed();

    std::string wav_;
    child_process encoder_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable changed_;
    bool first_known_ = false;
    uint64_t first_ = 0;
    bool end_known_ = false;
    uint64_t end_ = 0;
    uint64_t limit_ = UINT64_MAX;
    bool failed_ = false;
};

}  // namespace capture
