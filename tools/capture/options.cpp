// Parsing the capture tool's options: every value is checked here, so that the run itself
// starts only with a usable set of outputs.
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <variant>

#include "ffmpeg.h"
#include "frame_timing.h"
#include "workers.h"

namespace capture {

namespace {

int platform_fit(const options& o) { return fit_picture(o.canvas_w, o.canvas_h).scale; }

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

constexpr int64_t most_frames = std::numeric_limits<int32_t>::max();

// Where an option's value goes: a text, a whole number, a flag that is set. The options
// whose text is parsed further (--size, --from, --to, --codec) go nowhere directly.
using field = std::variant<std::monostate, std::string options::*, int options::*, int64_t options::*,
                           bool options::*>;

struct option_spec {
    const char* name;
    field into;
    int64_t low = 0;    // a number's range
    int64_t high = 0;
};

enum class kind { text, number, flag };

kind kind_of(const option_spec& s) {
    if (std::holds_alternative<bool options::*>(s.into)) return kind::flag;
    if (std::holds_alternative<int options::*>(s.into) || std::holds_alternative<int64_t options::*>(s.into))
        return kind::number;
    return kind::text;
}

const option_spec specs[] = {
    // What is read and what is written.
    {"--data", &options::data_dir}, {"--png", &options::png_dir}, {"--wav", &options::wav},
    {"--video", &options::video}, {"--polls", &options::polls}, {"--frames", &options::frames},
    {"--scenes", &options::scenes},
    // The picture.
    {"--scale", &options::scale, 1, 16}, {"--raw-size", &options::raw_size}, {"--size", {}},
    // Which frames, and when a key is pressed.
    {"--every", &options::every, 1, most_frames}, {"--from-frame", &options::from_frame, 0, most_frames},
    {"--to-frame", &options::to_frame, 0, most_frames}, {"--from", {}}, {"--to", {}},
    {"--key-at", &options::key_at, 0, most_frames}, {"--max-seconds", &options::max_seconds, 1, 24 * 3600},
    {"--scene", &options::from_scene, 1, 7}, {"--seconds", {}},
    // The video's rate and encoding.
    {"--fps", &options::fps, 1, poll_rate}, {"--codec", {}}, {"--crf", &options::crf, 0, 63},
    {"--preset", &options::preset}, {"--lossless", &options::lossless},
    {"--jobs", &options::jobs, 1, 64}, {"--part", &options::part_seconds, 1, 3600},
    // The threads that draw the frames.
    {"--threads", &options::threads, 1, workers::max_count},
};

const option_spec* find_spec(const std::string& name) {
    for (const option_spec& s : specs)
        if (name == s.name) return &s;
    return nullptr;
}

void store_value(options& o, const option_spec& spec, const std::string& text, int64_t number) {
    std::visit(
        [&](auto member) {
            using member_type = decltype(member);
            if constexpr (std::is_same_v<member_type, std::string options::*>) o.*member = text;
            else if constexpr (std::is_same_v<member_type, int options::*>) o.*member = static_cast<int>(number);
            else if constexpr (std::is_same_v<member_type, int64_t options::*>) o.*member = number;
            else if constexpr (std::is_same_v<member_type, bool options::*>) o.*member = true;
        },
        spec.into);
}

// What the command line said beyond the stored values, for the checks across options.
struct given {
    bool scale = false, size = false, from_frame = false, to_frame = false, from = false, to = false;
    bool scene = false, seconds = false;
};

// Stores one option; false with `message` set when a text value is not usable.
bool store(options& o, given& g, const option_spec& spec, const std::string& text, int64_t number,
           std::string& message) {
    const std::string name = spec.name;
    if (name == "--size") {
        if (!parse_size(text, o.canvas_w, o.canvas_h)) {
            message = "option --size: '" + text + "' is not WxH (even numbers up to 16384) nor one of "
                      "720p, 1080p, 1440p, 2160p";
            return false;
        }
        g.size = true;
        return true;
    }
    if (name == "--from" || name == "--to") {
        int64_t ms = 0;
        if (!parse_time(text, ms)) {
            message = "option " + name + ": '" + text + "' is not a time such as 90, 1:30 or 1:30.25";
            return false;
        }
        if (name == "--from") {
            o.from_frame = first_poll_at(ms);
            g.from = true;
        } else {
            // Up to, not including, that time: the last poll before it.
            o.to_frame = first_poll_at(ms) - 1;
            g.to = true;
            if (o.to_frame < 0) {
                message = "option --to: '" + text + "' leaves no frame to write";
                return false;
            }
        }
        return true;
    }
    if (name == "--seconds") {
        if (!parse_time(text, o.seconds_ms) || first_poll_at(o.seconds_ms) == 0) {
            message = "option --seconds: '" + text + "' is not a length such as 10, 2.5 or 1:30";
            return false;
        }
        g.seconds = true;
        return true;
    }
    if (name == "--codec") {
        if (text != "h264" && text != "h265" && text != "vp9" && text != "av1") {
            message = "option --codec: '" + text + "' is not one of h264, h265, vp9, av1";
            return false;
        }
        o.codec = text;
        return true;
    }
    if (name == "--scale") g.scale = true;
    if (name == "--scene") g.scene = true;
    if (name == "--from-frame") g.from_frame = true;
    if (name == "--to-frame") g.to_frame = true;
    store_value(o, spec, text, number);
    return true;
}

// The checks across options once all are read; "" when they fit together.
std::string check_together(const options& o, const given& g) {
    if (g.from && g.from_frame) return "give --from or --from-frame, not both";
    if (g.to && g.to_frame) return "give --to or --to-frame, not both";
    if (g.scene && (g.from || g.from_frame)) return "give --scene or --from/--from-frame, not both";
    if (g.seconds && (g.to || g.to_frame)) return "give --seconds or --to/--to-frame, not both";
    if (g.size && g.scale) return "give --size or --scale, not both";
    if (g.size && o.raw_size) return "--size places the 4:3 picture; it does not go with --raw-size";
    if (g.size && platform_fit(o) == 0)
        return "--size " + std::to_string(o.canvas_w) + "x" + std::to_string(o.canvas_h) +
               " is smaller than the picture (336 x 256 at the least)";
    const bool video_only = o.fps != poll_rate || !o.codec.empty() || o.crf >= 0 || !o.preset.empty() ||
                            o.lossless || o.jobs > 0 || o.part_seconds != 5;
    if (video_only && o.video.empty())
        return "--fps, --codec, --crf, --preset, --lossless, --jobs and --part need --video";
    if (o.video.empty()) return "";
    const std::string ending = ending_of(o.video);
    if (o.lossless) {
        if (!o.codec.empty() || o.crf >= 0 || !o.preset.empty())
            return "--lossless chooses its own codec; leave out --codec, --crf and --preset";
        if (ending != "mkv") return "--lossless writes Matroska: give --video a name ending in .mkv";
        return "";
    }
    const codec_info* codec = o.codec.empty() ? default_codec(ending) : find_codec(o.codec);
    if (!codec) {
        if (o.crf >= 0 || !o.preset.empty())
            return "--crf and --preset need --codec for a ." + ending + " file";
        return "";
    }
    if (ending == "webm" && std::string(codec->name) != "vp9" && std::string(codec->name) != "av1")
        return "a .webm file holds vp9 or av1, not " + std::string(codec->name);
    if (o.crf > codec->crf_max)
        return "--crf " + std::to_string(o.crf) + " is above " + std::to_string(codec->crf_max) + ", the most for " +
               codec->name;
    if (!o.preset.empty() && !valid_preset(*codec, o.preset))
        return std::string("--preset '") + o.preset + "' is not a preset of " + codec->name +
               (codec->preset_max < 0 ? " (ultrafast ... veryfast ... medium ... placebo)"
                                      : " (a number from 0 to " + std::to_string(codec->preset_max) + ")");
    return "";
}


}  // namespace

parse_result parse(int argc, const char* const* argv, options& out, std::string& message) {
    options o;
    given g;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return parse_result::help;
        if (arg == "--version") return parse_result::version;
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
        const kind type = kind_of(*spec);
        if (type == kind::flag) {
            if (has_value) {
                message = "option " + name + " takes no value";
                return parse_result::error;
            }
            store(o, g, *spec, "", 0, message);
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
        if (type == kind::number && !to_number(value, spec->low, spec->high, number)) {
            message = "option " + name + ": '" + value + "' is not a whole number from " +
                      std::to_string(spec->low) + " to " + std::to_string(spec->high);
            return parse_result::error;
        }
        if (type == kind::text && value.empty()) {
            message = "option " + name + " needs a non-empty value";
            return parse_result::error;
        }
        if (!store(o, g, *spec, value, number, message)) return parse_result::error;
    }
    if (o.to_frame >= 0 && o.to_frame < o.from_frame) {
        message = g.to || g.from ? std::string("--to is not after --from")
                                 : "--to-frame " + std::to_string(o.to_frame) + " is before --from-frame " +
                                       std::to_string(o.from_frame);
        return parse_result::error;
    }
    message = check_together(o, g);
    if (!message.empty()) return parse_result::error;
    // From --from: the length known now; from --scene, once the scene starts.
    if (g.seconds && !g.scene) o.to_frame = o.from_frame + first_poll_at(o.seconds_ms) - 1;
    out = o;
    return parse_result::run;
}

const char* usage() {
    return "usage: capture [options]\n"
           "\n"
           "Plays the whole show offscreen on a virtual clock (one song poll per 1/70 s\n"
           "period of the song) as fast as the machine allows, and records it. Two runs\n"
           "give the same bytes. The start-up report goes to standard output, as the\n"
           "demo's does; progress and messages go to standard error.\n"
           "\n"
           "  --data DIR        folder with the show's files (default: the current folder where\n"
           "                    it holds the song, else the installed data)\n"
           "  --png DIR         one PNG per poll: DIR/frame-000000.png, ...\n"
           "  --scale K         pixels per picture unit for PNG and video (1..16, default 2;\n"
           "                    the picture is 320 x 240 units at 4:3 plus an 8-unit border)\n"
           "  --size WxH        the picture at the largest whole scale that fits, centred on\n"
           "                    black, for PNG and video; also 720p, 1080p, 1440p, 2160p\n"
           "  --raw-size        PNG and video show the bare 320 x 200 frame memory through\n"
           "                    the palette, without border or 4:3 stretch\n"
           "  --wav FILE        the music as heard, 16-bit stereo 44100 Hz\n"
           "  --video FILE      a video with sound made by ffmpeg; the ending names the\n"
           "                    container: .mp4, .m4v, .mov, .mkv (H.264 and AAC), .webm\n"
           "                    (VP9 and Opus); ffmpeg's own choice for other endings\n"
           "  --fps R           video frames a second (1..70, default 70): video frame j\n"
           "                    shows the screen of the last poll at or before time j / R\n"
           "  --codec C         h264, h265, vp9 or av1 (libx264, libx265, libvpx-vp9,\n"
           "                    libsvtav1 in ffmpeg; the capture says when one is missing)\n"
           "  --crf N           quality, lower is better (defaults for a video-site upload:\n"
           "                    h264 16, h265 20, vp9 24, av1 26)\n"
           "  --preset P        encoder speed: h264 and h265 ultrafast, superfast, veryfast,\n"
           "                    ... medium ... placebo (defaults superfast and fast: at\n"
           "                    these quality settings the site's own encoding decides what\n"
           "                    viewers see); vp9 0..8 (cpu-used, default 5); av1 0..13\n"
           "                    (default 8)\n"
           "  --lossless        an archive copy: FFV1 (the exact RGB pixels) and FLAC in\n"
           "                    Matroska; the name must end in .mkv\n"
           "  --jobs N          encoders side by side (1..64; default: one per processor);\n"
           "                    each takes the next part of the video in turn, the parts are\n"
           "                    joined without encoding again; 1: one encoder for the whole\n"
           "  --part S          seconds of video in each part (1..3600, default 5)\n"
           "  --polls FILE      every song poll: 'position pattern row sync', one a line\n"
           "  --frames FILE     the 64000 frame-memory bytes of every show, concatenated\n"
           "  --every N         --frames keeps only shows 0, N, 2N, ... (default 1)\n"
           "  --scenes FILE     one line per show: 'poll scene'\n"
           "  --from-frame A    write nothing before poll A (default 0)\n"
           "  --to-frame B      write nothing after poll B (inclusive); the show stops there\n"
           "  --from T          the same as a time of the song: 90, 1:30 or 1:30.25\n"
           "  --to T            up to (not including) song time T\n"
           "  --scene N         write from the first frame of scene N (1..7) on; the frames\n"
           "                    before it are played without drawing them, so this is quick\n"
           "  --seconds S       write S seconds (10, 2.5, 1:30) from the first frame written\n"
           "  --key-at N        a key is waiting from show N on (counted from 0)\n"
           "  --max-seconds S   record at most S seconds of show (1..86400, default 900);\n"
           "                    the song is followed in play order first, and a warning\n"
           "                    says why when the show would run past it (a song that\n"
           "                    never reaches the position that ends the last scene)\n"
           "  --threads N       threads that draw whole frames side by side (1..16; default:\n"
           "                    one per processor but one, 1 to 8, and 2 with --video so\n"
           "                    that the encoders have the processors); the bytes do not\n"
           "                    depend on it\n"
           "  --help            this text\n"
           "  --version         the version of the program\n"
           "\n"
           "Poll k (the 70 Hz frame count of the frame options) is the screen (frame memory,\n"
           "palette, border) at song poll k; a show belongs to the poll that follows it.\n"
           "The show always runs from its start; the limits apply to every output, the\n"
           "sound included. Frames before the first one written are played (every counter,\n"
           "the random words and the song go on as in a whole run) but not drawn. Progress goes to standard error: in place on a terminal, a\n"
           "line at every tenth otherwise. Exit status: 0, 1 for bad options or outputs\n"
           "that cannot be written, 255 for a music kit error.\n"
           "\n"
           "Ctrl+C (SIGINT) stops the show at the frame it is on and finishes the outputs\n"
           "with what was recorded, the video included; SIGTERM, or a second Ctrl+C, stops\n"
           "the encoders and removes the unfinished video. Either way the temporary files\n"
           "are removed and the capture ends by that signal (status 130 or 143 in a shell).\n";
}

}  // namespace capture
