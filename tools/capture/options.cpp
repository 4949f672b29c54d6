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

// The 16:9 sizes video sites encode for (their players run at up to 60 frames a second).
bool is_site_size(int w, int h) {
    static const int sizes[][2] = {{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {7680, 4320}};
    for (const auto& s : sizes)
        if (w == s[0] && h == s[1]) return true;
    return false;
}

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
    {"--video", &options::video}, {"--audio", &options::audio}, {"--polls", &options::polls}, {"--frames", &options::frames},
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
    {"--no-sound", &options::no_sound}, {"--sound-rate", &options::sound_rate, 44100, 48000},
    {"--title", &options::title}, {"--thumbnail", &options::thumbnail}, {"--thumbnail-at", {}},
    // The threads that draw the frames.
    {"--threads", &options::threads, 1, workers::max_count},
    // What happens to the files there are.
    {"--no-clobber", &options::no_clobber}, {"--force", &options::force},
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
    bool scene = false, seconds = false, fps = false, thumbnail_at = false;
    std::string size_text;
};

// Stores one option; false with `message` set when a text value is not usable.
bool store(options& o, given& g, const option_spec& spec, const std::string& text, int64_t number,
           std::string& message) {
    const std::string name = spec.name;
    if (name == "--size") {
        if (!parse_size(text, o.canvas_w, o.canvas_h)) {
            message = "option --size: '" + text + "' is not WxH (even numbers, at most 7680 x 4320 pixels) "
                      "nor one of 720p, 1080p, 1440p, 2160p";
            return false;
        }
        g.size = true;
        g.size_text = text;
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
    if (name == "--thumbnail-at") {
        int64_t ms = 0;
        if (!parse_time(text, ms)) {
            message = "option --thumbnail-at: '" + text + "' is not a time such as 90, 1:30 or 1:30.25";
            return false;
        }
        o.thumbnail_poll = first_poll_at(ms);
        g.thumbnail_at = true;
        return true;
    }
    if (name == "--sound-rate" && number != 44100 && number != 48000) {
        message = "option --sound-rate: '" + text + "' is not 44100 or 48000";
        return false;
    }
    if (name == "--fps") g.fps = true;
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
    const bool video_only = g.fps || !o.codec.empty() || o.crf >= 0 || !o.preset.empty() || o.lossless ||
                            o.jobs > 0 || o.part_seconds != 5 || o.no_sound;
    if (video_only && o.video.empty())
        return "--fps, --codec, --crf, --preset, --lossless, --jobs, --part and --no-sound need --video";
    if (o.sound_rate != 44100 && o.video.empty() && o.audio.empty())
        return "--sound-rate needs --video or --audio (--wav is the sound as the show makes it, 44100 a second)";
    if (!o.audio.empty()) {
        const std::string e = ending_of(o.audio);
        if (e != "flac" && e != "opus" && e != "mp3")
            return "--audio writes FLAC, Opus or MP3: give it a name ending in .flac, .opus or .mp3";
    }
    if (g.thumbnail_at && o.thumbnail.empty()) return "--thumbnail-at needs --thumbnail";
    if (!o.thumbnail.empty() && ending_of(o.thumbnail) != "png")
        return "--thumbnail writes a PNG picture: give it a name ending in .png";
    if (o.video.empty()) return "";
    const std::string ending = ending_of(o.video);
    if (ending == "gif") {
        if (!o.codec.empty() || o.crf >= 0 || !o.preset.empty() || o.lossless)
            return "a .gif file has its own codec; leave out --codec, --crf, --preset and --lossless";
        if (100 % o.fps != 0)
            return "a GIF counts time in hundredths of a second: give --fps 50, 25, 20, 10 or another divisor of 100";
        return "";
    }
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
        if (arg == "-n") arg = "--no-clobber";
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
    // The video's rate when --fps does not say: what video sites play for their sizes,
    // the show's own 70 otherwise, 25 for a GIF (whose times are hundredths).
    if (!g.fps && !o.video.empty()) {
        if (ending_of(o.video) == "gif") o.fps = 25;
        else if (g.size && is_site_size(o.canvas_w, o.canvas_h)) o.fps = 60;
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
           "  --png DIR         one PNG per poll: DIR/frame-000000.png, ...; a folder that\n"
           "                    holds frames already is refused unless --force\n"
           "  --scale K         pixels per picture unit for PNG and video (1..16, default 2;\n"
           "                    the picture is 320 x 240 units at 4:3 plus an 8-unit border)\n"
           "  --size WxH        the picture at the largest whole scale that fits, centred on\n"
           "                    black, for PNG and video; also 720p, 1080p, 1440p, 2160p;\n"
           "                    even sides, at most 7680 x 4320 pixels\n"
           "  --raw-size        PNG and video show the bare 320 x 200 frame memory through\n"
           "                    the palette, without border or 4:3 stretch\n"
           "  --wav FILE        the music as heard, 16-bit stereo 44100 Hz\n"
           "  --video FILE      a video with sound made by ffmpeg; the ending names the\n"
           "                    container: .mp4, .m4v, .mov, .mkv (H.264 and AAC), .webm\n"
           "                    (VP9 and Opus), .gif (no sound, one palette, 25 fps);\n"
           "                    ffmpeg's own choice for other endings that hold a picture.\n"
           "                    It has the title and a chapter per scene; MP4 and MOV have\n"
           "                    their index at the front and no edit lists\n"
           "  --audio FILE      the sound alone, with the title: .flac, .opus or .mp3\n"
           "  --title T         the title in the video or sound file (default kuvakalastamo)\n"
           "  --no-sound        a video without a sound track (a silent clip)\n"
           "  --sound-rate R    44100 or 48000: the sound of --video and --audio (--wav is\n"
           "                    always the show's own 44100)\n"
           "  --thumbnail FILE  one PNG picture (a poster) at the size of the video\n"
           "  --thumbnail-at T  its time, as --from (default: the first frame written)\n"
           "  --fps R           video frames a second (1..70): video frame j shows the\n"
           "                    screen of the last poll at or before time j / R; default\n"
           "                    60 with a --size that video sites use (720p ... 4320p), 25\n"
           "                    for a GIF, else the show's own 70\n"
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
           "  --no-clobber, -n  refuse to replace an output that exists\n"
           "  --force           write PNG frames into a folder that holds frames already\n"
           "  --help            this text\n"
           "  --version         the version of the program\n"
           "\n"
           "Poll k (the 70 Hz frame count of the frame options) is the screen (frame memory,\n"
           "palette, border) at song poll k; a show belongs to the poll that follows it.\n"
           "The show always runs from its start; the limits apply to every output, the\n"
           "sound included. Frames before the first one written are played (every counter,\n"
           "the random words and the song go on as in a whole run) but not drawn.\n"
           "Progress goes to standard error: in place on a terminal (fitted to its width),\n"
           "a line at every tenth otherwise.\n"
           "\n"
           "Outputs: each file is written under a temporary name beside it and put in\n"
           "place only when whole, so a run that fails leaves the last one as it was; a\n"
           "symbolic link is written through to its target; a device or FIFO is written\n"
           "directly. Everything that can be checked (options, data folder, encoders, free\n"
           "space) is checked before any output is touched.\n"
           "\n"
           "Temporary files go in $TMPDIR (default /tmp): a video keeps every frame there\n"
           "(65 kB each: about 1.1 GB for the whole show at 1080p60, with the parts and\n"
           "the sound). The capture checks the space before it starts. Temporary folders\n"
           "left by a capture that was killed are removed by the next one.\n"
           "\n"
           "Exit status: 0; 1 for bad options or an output that could not be written (the\n"
           "message names it and why); 3 when the --max-seconds limit stopped the show\n"
           "(the outputs hold that much; no closing banner); 255 for a music kit error.\n"
           "\n"
           "Ctrl+C (SIGINT) stops the show at the frame it is on, or after the show lets\n"
           "the video finish with every frame recorded, and says so; the outputs hold what\n"
           "was recorded and the capture ends with status 0. SIGTERM, SIGHUP (a closed\n"
           "terminal) or a second Ctrl+C stops the encoders at once and removes the\n"
           "unfinished video; the other outputs hold what was recorded, and the capture\n"
           "ends by that signal (status 143, 129 or 130 in a shell). Either way the\n"
           "temporary files are removed.\n";
}

}  // namespace capture
