// The capture tool's command line: what to write, where, and for which video frames.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

struct options {
    std::string data_dir = ".";
    std::string png_dir;      // empty: no PNG frames
    int scale = 2;            // output pixels per picture unit
    bool raw_size = false;    // the bare 320 x 200 frame memory instead of the 4:3 picture
    std::string wav;
    std::string video;
    std::string polls;
    std::string frames;
    std::string scenes;
    int every = 1;            // --frames keeps shows 0, every, 2 * every, ...
    int64_t from_frame = 0;
    int64_t to_frame = -1;    // inclusive; -1: to the end
    int64_t key_at = -1;      // a key waits from this show on; -1: never
    int threads = 0;          // threads sharing the pixel work; 0: what suits the machine

    // Whether anything is written for video frame (poll) k.
    bool in_range(int64_t k) const { return k >= from_frame && (to_frame < 0 || k <= to_frame); }
    bool has_range() const { return from_frame > 0 || to_frame >= 0; }
    bool wants_pictures() const { return !png_dir.empty() || !video.empty(); }
};

enum class parse_result { run, help, error };

// Reads argv[1..argc-1]: "--name value" or "--name=value". On error `message` says which
// option is wrong and why.
parse_result parse(int argc, const char* const* argv, options& out, std::string& message);

// The --help text.
const char* usage();

}  // namespace capture
