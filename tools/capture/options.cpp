// Parsing the capture tool's options: every value is checked here, so that the run itself
// starts only with a usable set of outputs.
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "workers.h"

namespace capture {

namespace {

// Whole decimal number in [low, high], nothing else in the text.
bool to_number(const std::string& text, int64_t low, int64_t high, int64_t& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

enum class kind { text, number, flag };

struct option_spec {
    const char* name;
    kind type;
    int64_t low;
    int64_t high;
};

constexpr int64_t most_frames = std::numeric_limits<int32_t>::max();

const option_spec specs[] = {
    {"--data", kind::text, 0, 0},
    {"--png", kind::text, 0, 0},
    {"--scale", kind::number, 1, 16},
    {"--raw-size", kind::flag, 0, 0},
    {"--wav", kind::text, 0, 0},
    {"--video", kind::text, 0, 0},
    {"--polls", kind::text, 0, 0},
    {"--frames", kind::text, 0, 0},
    {"--scenes", kind::text, 0, 0},
    {"--every", kind::number, 1, most_frames},
    {"--from-frame", kind::number, 0, most_frames},
    {"--to-frame", kind::number, 0, most_frames},
    {"--key-at", kind::number, 0, most_frames},
    {"--threads", kind::number, 1, workers::max_count},
};

const option_spec* find_spec(const std::string& name) {
    for (const option_spec& s : specs)
        if (name == s.name) return &s;
    return nullptr;
}

void store(options& o, const std::string& name, const std::string& text, int64_t number) {
    if (name == "--data") o.data_dir = text;
    else if (name == "--png") o.png_dir = text;
    else if (name == "--scale") o.scale = static_cast<int>(number);
    else if (name == "--raw-size") o.raw_size = true;
    else if (name == "--wav") o.wav = text;
    else if (name == "--video") o.video = text;
    else if (name == "--polls") o.polls = text;
    else if (name == "--frames") o.frames = text;
    else if (name == "--scenes") o.scenes = text;
    else if (name == "--every") o.every = static_cast<int>(number);
    else if (name == "--from-frame") o.from_frame = number;
    else if (name == "--to-frame") o.to_frame = number;
    else if (name == "--key-at") o.key_at = number;
    else if (name == "--threads") o.threads = static_cast<int>(number);
}

}  // namespace

parse_result parse(int argc, const char* const* argv, options& out, std::string& message) {
    options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return parse_result::help;
        std::string name = arg, value;
        bool has_value = false;
        const size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        const option_spec* spec = find_spec(name);
        if (!spec) {
            message = arg.rfind("-", 0) == 0 ? "unknown option '" + name + "'"
                                              : "unexpected argument '" + arg + "'";
            return parse_result::error;
        }
        if (spec->type == kind::flag) {
            if (has_value) {
                message = "option " + name + " takes no value";
                return parse_result::error;
            }
            store(o, name, "", 0);
            continue;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                message = "option " + name + " needs a value";
                return parse_result::error;
            }
            value = argv[++i];
        }
        int64_t number = 0;
        if (spec->type == kind::number && !to_number(value, spec->low, spec->high, number)) {
            message = "option " + name + ": '" + value + "' is not a whole number from " +
                      std::to_string(spec->low) + " to " + std::to_string(spec->high);
            return parse_result::error;
        }
        if (spec->type == kind::text && value.empty()) {
            message = "option " + name + " needs a non-empty value";
            return parse_result::error;
        }
        store(o, name, value, number);
    }
    if (o.to_frame >= 0 && o.to_frame < o.from_frame) {
        message = "--to-frame " + std::to_string(o.to_frame) + " is before --from-frame " +
                  std::to_string(o.from_frame);
        return parse_result::error;
    }
    out = o;
    return parse_result::run;
}

const char* usage() {
    return "usage: capture [options]\n"
           "\n"
           "Plays the whole show offscreen on a virtual clock (one video frame per 1/70 s\n"
           "period of the song) as fast as the machine allows, and records it. Two runs\n"
           "give the same bytes. The start-up report goes to standard output, as the\n"
           "demo's does; progress and messages go to standard error.\n"
           "\n"
           "  --data DIR        folder with the show's files (default: current directory)\n"
           "  --png DIR         one PNG per video frame: DIR/frame-000000.png, ...\n"
           "  --scale K         pixels per picture unit for PNG and video (1..16, default 2;\n"
           "                    the picture is 320 x 240 units at 4:3 plus an 8-unit border)\n"
           "  --raw-size        PNG and video show the bare 320 x 200 frame memory through\n"
           "                    the palette, without border or 4:3 stretch\n"
           "  --wav FILE        the music as heard, 16-bit stereo 44100 Hz\n"
           "  --video FILE      a video with sound made by ffmpeg (H.264 and AAC for .mp4,\n"
           "                    .m4v and .mov; ffmpeg's defaults for other endings)\n"
           "  --polls FILE      every song poll: 'position pattern row sync', one a line\n"
           "  --frames FILE     the 64000 frame-memory bytes of every show, concatenated\n"
           "  --every N         --frames keeps only shows 0, N, 2N, ... (default 1)\n"
           "  --scenes FILE     one line per show: 'video-frame scene'\n"
           "  --from-frame A    write nothing before video frame A (default 0)\n"
           "  --to-frame B      write nothing after video frame B (inclusive)\n"
           "  --key-at N        a key is waiting from show N on (counted from 0)\n"
           "  --threads N       threads that share each frame's pixel work (1..16; default:\n"
           "                    one per processor but one, 1 to 8); the bytes do not depend on it\n"
           "  --help            this text\n"
           "\n"
           "Video frame k is the screen (frame memory, palette, border) at song poll k; a\n"
           "show belongs to the video frame of the poll that follows it. The show always\n"
           "runs from its start; the frame limits apply to every output, the sound\n"
           "included. Exit status: 0, 1 for bad options or outputs that cannot be\n"
           "written, 255 for a music kit error.\n";
}

}  // namespace capture
