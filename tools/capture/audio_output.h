// The --audio output: the sound of the polls written alone, encoded by ffmpeg after the
// show as FLAC, Opus or MP3 (by the name's ending), with the title.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "options.h"

namespace capture {

// The encoder arguments for a sound file ending in `ending`, or false for an ending that
// is no sound format of ours.
bool audio_codec(const std::string& ending, std::vector<std::string>& args, std::string& encoder);

class audio_output {
public:
    void set_give_up(std::function<bool()> give_up) { give_up_ = std::move(give_up); }
    // Before any output is touched: ffmpeg and its encoder for the name's ending.
    bool check(const options& o, std::string& error);
    // Encodes the WAV file `wav` into `out` (the output's temporary name); the folder holds
    // ffmpeg's words and the title. 0, or 1 with the message printed.
    int make(const std::string& wav, const std::string& out, const std::string& folder);

private:
    options opt_;
    std::string ffmpeg_;
    std::vector<std::string> codec_;
    std::function<bool()> give_up_;
};

}  // namespace capture
