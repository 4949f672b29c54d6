// Parsing the capture tool's options: every value is checked here, so that the run itself
// starts only with a usable set of outputs.
#include "options.h"

#include <functional>
#include <limits>
#include <vector>

#include "args.h"
#include "ffmpeg.h"
#include "frame_timing.h"
#include "workers.h"

namespace capture {

namespace {

// The scale is a whole number, the smaller of the two sides' quotients rounded down, and 0 means
// the canvas cannot hold the picture even once. With the bordered picture at 336 x 256 units, 1280
// x 720 gives min(3, 2) = 2.
int platform_fit(const options& o) { return fit_picture(o.canvas_w, o.canvas_h).scale; }

// The 16:9 sizes video sites encode for (their players run at up to 60 frames a second).
bool is_site_size(int w, int h) {
    // The match is exact in both sides: 1920 x 1080 counts, while 1920 x 1200 does not and so
    // keeps the show's own rate. parse() consults this to pick 60 frames a second when --fps is
    // absent.
    static const int sizes[][2] = {{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {7680, 4320}};
    for (const auto& s : sizes)
        if (w == s[0] && h == s[1]) return true;
    return false;
}

// An upper bound for the options that count polls or shows. It is kept in 32 bits, so products
// such as poll times rate stay far inside int64_t.
constexpr int most_frames = std::numeric_limits<int32_t>::max();

// What the command line named, beyond the stored values, for the checks across options.
struct given {
    // The stored values cannot tell an option that was typed from a default: --scale 2 looks like
    // no --scale, and --from and --from-frame end up in the same field. These flags keep the
    // difference, and parse() fills them once the arguments are read.
    bool scale = false, size = false, from_frame = false, to_frame = false, from = false, to = false;
    bool scene = false, seconds = false, fps = false, thumbnail_at = false;
};

// A time of the song for `name`, read into the first poll at or after it.
std::function<std::string(const std::string&)> poll_at_time(const char* name, int64_t& poll) {
    // The reader returns an empty string for an accepted value and the complaint otherwise. It
    // holds a reference to the caller's poll and runs later, during cmd.parse, so that variable
    // has to outlive the command.
    return [name, &poll](const std::string& text) {
        int64_t ms = 0;
        if (!parse_time(text, ms)) return std::string(name) + " needs a time such as 90, 1:30 or 1:30.25";
        // Rounding goes up, so nothing before the named time is included: 1:30.25 is 90250 ms, and
        // (90250 * 70 + 999) / 1000 = 6318, while poll 6317 falls just before it. Nine digits a
        // field keep even the longest time times 70 within int64_t.
        poll = first_poll_at(ms);
        return std::string();
    };
}

// The table of options, read into `o`; the --help text is made from it.
void describe(args::command& cmd, options& o) {
    // Options are bound here to fields of `o`, and values arrive when cmd.parse runs. Rules that
    // involve two options wait for check_together, because the other one may come later on the
    // command line. An empty data_dir is filled in by main.
    cmd.text("--data", "DIR",
             "folder with the show's files (default: the current folder where\n"
             "it holds the song, else the installed data)",
             o.data_dir);
    cmd.text("--png", "DIR",
             "one PNG per poll: DIR/frame-000000.png, ...; a folder that\n"
             "holds frames already is refused unless --force",
             o.png_dir);
    // Both sides of the bordered picture are even in units, so each scale gives even pixel sides:
    // K = 2 makes 672 x 512.
    cmd.whole("--scale", "K",
              "pixels per picture unit for PNG and video (1..16, default 2;\n"
              "the picture is 320 x 240 units at 4:3 plus an 8-unit border)",
              o.scale, 1, 16);
    cmd.custom("--size", "WxH",
               "the picture at the largest whole scale that fits, centred on\n"
               "black, for PNG and video; also 720p, 1080p, 1440p, 2160p;\n"
               "even sides, at most 7680 x 4320 pixels",
               [&o](const std::string& text) {
                   // parse_size writes the two sides only when the whole text is valid, so a
                   // refused value such as 1920x1081 (an odd side) leaves the canvas fields alone.
                   // Whether the picture fits is asked later, in check_together.
                   if (parse_size(text, o.canvas_w, o.canvas_h)) return std::string();
                   return std::string("--size needs WxH (even numbers, at most 7680 x 4320 pixels) "
                                      "or one of 720p, 1080p, 1440p, 2160p");
               });
    cmd.flag("--raw-size",
             "PNG and video show the bare 320 x 200 frame memory through\n"
             "the palette, without border or 4:3 stretch",
             o.raw_size);
    cmd.text("--wav", "FILE", "the music as heard, 16-bit stereo 44100 Hz", o.wav);
    cmd.text("--video", "FILE",
             "a video with sound made by ffmpeg; the ending names the\n"
             "container: .mp4, .m4v, .mov, .mkv (H.264 and AAC), .webm\n"
             "(VP9 and Opus), .gif (no sound, one palette, 25 fps);\n"
             "ffmpeg's own choice for other endings that hold a picture.\n"
             "It has the title and a chapter per scene; MP4 and MOV have\n"
             "their index at the front and no edit lists",
             o.video);
    cmd.text("--audio", "FILE", "the sound alone, with the title: .flac, .opus or .mp3", o.audio);
    cmd.text("--title", "T", "the title in the video or sound file (default kuvakalastamo)", o.title);
    cmd.flag("--no-sound", "a video without a sound track (a silent clip)", o.no_sound);
    cmd.custom("--sound-rate", "R",
               "44100 or 48000: the sound of --video and --audio (--wav is\n"
               "always the show's own 44100)",
               [&o](const std::string& text) {
                   // The text is compared as written, not read as a number, so 048000 is refused
                   // too.
                   if (text != "44100" && text != "48000") return std::string("--sound-rate needs 44100 or 48000");
                   o.sound_rate = text == "44100" ? 44100 : 48000;
                   return std::string();
               });
    cmd.text("--thumbnail", "FILE", "one PNG picture (a poster) at the size of the video", o.thumbnail);
    // The same reader as --from, with its own field: the time becomes the first poll at or after
    // it.
    cmd.custom("--thumbnail-at", "T", "its time, as --from (default: the first frame written)",
               poll_at_time("--thumbnail-at", o.thumbnail_poll));
    // The limit is poll_rate because at 70 each poll already has its own video frame. Below that
    // some polls are dropped: at 60, frame 5 shows poll 5 and frame 6 shows poll 7, so poll 6 is
    // not in the video. The default depends on other options, so parse() settles it afterwards.
    cmd.whole("--fps", "R",
              "video frames a second (1..70): video frame j shows the\n"
              "screen of the last poll at or before time j / R; default\n"
              "60 with a --size that video sites use (720p ... 4320p), 25\n"
              "for a GIF, else the show's own 70",
              o.fps, 1, poll_rate);
    cmd.custom("--codec", "C",
               "h264, h265, vp9 or av1 (libx264, libx265, libvpx-vp9,\n"
               "libsvtav1 in ffmpeg; the capture says when one is missing)",
               [&o](const std::string& text) {
                   const std::vector<std::string> names = {"h264", "h265", "vp9", "av1"};
                   for (const std::string& n : names)
                       if (text == n) {
                           o.codec = text;
                           return std::string();
                       }
                   return "--codec needs " + args::command::alternatives(names);
               });
    // This range is the same for all codecs because the codec may not be known yet; check_together
    // compares the value with the chosen codec's own limit. A negative value stands for not given.
    cmd.whole("--crf", "N",
              "quality, lower is better (defaults for a video-site upload:\n"
              "h264 16, h265 20, vp9 24, av1 26)",
              o.crf, 0, 63);
    // Kept as plain text here, since a valid preset is a word for some codecs and a number for
    // others; check_together asks valid_preset once the codec is settled.
    cmd.text("--preset", "P",
             "encoder speed: h264 and h265 ultrafast, superfast, veryfast,\n"
             "... medium ... placebo (defaults superfast and fast: at\n"
             "these quality settings the site's own encoding decides what\n"
             "viewers see); vp9 0..8 (cpu-used, default 5); av1 0..13\n"
             "(default 8)",
             o.preset);
    cmd.flag("--lossless",
             "an archive copy: FFV1 (the exact RGB pixels) and FLAC in\n"
             "Matroska; the name must end in .mkv",
             o.lossless);
    // The range starts at 1, which leaves 0 free to mean that no number was asked for.
    cmd.whole("--jobs", "N",
              "encoders side by side (1..64; default: one per processor);\n"
              "each takes the next part of the video in turn, the parts are\n"
              "joined without encoding again; 1: one encoder for the whole",
              o.jobs, 1, 64);
    cmd.whole("--part", "S", "seconds of video in each part (1..3600, default 5)", o.part_seconds, 1, 3600);
    cmd.text("--polls", "FILE", "every song poll: 'position pattern row sync', one a line", o.polls);
    cmd.text("--frames", "FILE", "the 64000 frame-memory bytes of every show, concatenated", o.frames);
    cmd.whole("--every", "N", "--frames keeps only shows 0, N, 2N, ... (default 1)", o.every, 1, most_frames);
    cmd.text("--scenes", "FILE", "one line per show: 'poll scene'", o.scenes);
    cmd.whole("--from-frame", "A", "write nothing before poll A (default 0)", o.from_frame, 0, most_frames);
    // The end is inclusive, and a negative to_frame means no end was named, which is why the range
    // begins at 0.
    cmd.whole("--to-frame", "B", "write nothing after poll B (inclusive); the show stops there", o.to_frame, 0,
              most_frames);
    // Writes the same field as --from-frame, so giving both would silently let one replace the
    // other; check_together refuses the pair.
    cmd.custom("--from", "T", "the same as a time of the song: 90, 1:30 or 1:30.25",
               poll_at_time("--from", o.from_frame));
    // The shared reader fills a local first, and it is called at once, while that local is still
    // alive. For --to 1 it gives poll 70, so to_frame becomes 69, the last poll before one second.
    cmd.custom("--to", "T", "up to (not including) song time T", [&o](const std::string& text) {
        int64_t first_after = 0;
        std::string wrong = poll_at_time("--to", first_after)(text);
        if (!wrong.empty()) return wrong;
        // Up to, not including, that time: the last poll before it.
        o.to_frame = first_after - 1;
        // --to 0 gives -1, which would otherwise be taken as no end at all and record the whole
        // show.
        if (o.to_frame < 0) return "--to " + text + " leaves no frame to write";
        return std::string();
    });
    // The poll at which a scene starts is not known while parsing, so only the scene number is
    // stored and from_frame is left as it was.
    cmd.whole("--scene", "N",
              "write from the first frame of scene N (1..7) on; the frames\n"
              "before it are played without drawing them, so this is quick",
              o.from_scene, 1, 7);
    cmd.custom("--seconds", "S", "write S seconds (10, 2.5, 1:30) from the first frame written",
               [&o](const std::string& text) {
                   // A length of zero polls is refused, since it would put the end before the
                   // start. Any fraction counts as a whole poll: 0.001 s gives (70 + 999) / 1000 =
                   // 1. The length stays in milliseconds because with --scene the start is still
                   // unknown.
                   if (!parse_time(text, o.seconds_ms) || first_poll_at(o.seconds_ms) == 0)
                       return std::string("--seconds needs a length such as 10, 2.5 or 1:30");
                   return std::string();
               });
    // A negative value means no key; main tests for that before it tells the headless platform.
    cmd.whole("--key-at", "N", "a key is waiting from show N on (counted from 0)", o.key_at, 0, most_frames);
    cmd.whole("--max-seconds", "S",
              "record at most S seconds of show (1..86400, default 900);\n"
              "the song is followed in play order first, and a warning\n"
              "says why when the show would run past it (a song that\n"
              "never reaches the position that ends the last scene)",
              o.max_seconds, 1, 24 * 3600);
    // A 0 stands for automatic. The number is an upper wish: main lowers it to the processors left
    // over, so --threads 16 on 8 processors with sound written gives 8 - 2 = 6.
    cmd.whole("--threads", "N",
              "threads that draw whole frames side by side (1..16; default:\n"
              "one per processor but one, 1 to 16, and 2 with --video so\n"
              "that the encoders have the processors; never more than the\n"
              "processors beside the show's own thread, and the sound's\n"
              "when it is written); the bytes do not depend on it",
              o.threads, 1, workers::max_count);
    cmd.flag("--no-clobber", "refuse to replace an output that exists", o.no_clobber);
    cmd.alias("-n", "--no-clobber", true);
    cmd.flag("--force", "write PNG frames into a folder that holds frames already", o.force);
}

// The 1/70 s here repeats poll_rate as fixed text; a change of the rate has to be made in both
// places.
const char* const about =
    "Plays the whole show offscreen on a virtual clock (one song poll per 1/70 s\n"
    "period of the song) as fast as the machine allows, and records it. Two runs\n"
    "give the same bytes. The start-up report goes to standard output, as the\n"
    "demo's does; progress and messages go to standard error.";

// The signal statuses are 128 plus the signal's number as a shell reports it: SIGTERM 15 gives
// 143, SIGHUP 1 gives 129, SIGINT 2 gives 130. They hold because end_by_signal raises the signal
// with its default action instead of exiting with a number.
const char* const after =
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
    "temporary files are removed.";

// The checks across options once all are read; "" when they fit together.
std::string check_together(const options& o, const given& g) {
    // The first rule broken decides the message, so the order matters where one mistake breaks
    // several. The checks run after parse() has settled the default frame rate, but before
    // --seconds is turned into an end.
    if (g.from && g.from_frame) return "give --from or --from-frame, not both";
    if (g.to && g.to_frame) return "give --to or --to-frame, not both";
    if (g.scene && (g.from || g.from_frame)) return "give --scene or --from/--from-frame, not both";
    // parse() computes to_frame from --seconds, which would overwrite an end given directly.
    if (g.seconds && (g.to || g.to_frame)) return "give --seconds or --to/--to-frame, not both";
    if (g.size && g.scale) return "give --size or --scale, not both";
    if (g.size && o.raw_size) return "--size places the 4:3 picture; it does not go with --raw-size";
    // Asked only with --size, as the canvas sides have no typed value otherwise. A canvas of 320 x
    // 256 fails: 320 / 336 is 0 in whole numbers, and the smaller quotient wins.
    if (g.size && platform_fit(o) == 0)
        return "--size " + std::to_string(o.canvas_w) + "x" + std::to_string(o.canvas_h) +
               " is smaller than the picture (336 x 256 at the least)";
    // Except for --fps, which uses its flag because any rate in range can be typed, an option
    // counts as used when its field differs from its resting value: empty, negative, 0, or 5 for
    // the part length.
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
    // What follows concerns the video file alone. The empty string is the answer for no complaint.
    if (o.video.empty()) return "";
    const std::string ending = ending_of(o.video);
    if (ending == "gif") {
        if (!o.codec.empty() || o.crf >= 0 || !o.preset.empty() || o.lossless)
            return "a .gif file has its own codec; leave out --codec, --crf, --preset and --lossless";
        // Each frame must last a whole number of hundredths: 25 gives 4 and 50 gives 2, but 30
        // leaves a remainder of 10. This relies on parse() having already set 25 for a GIF without
        // --fps, as the show's 70 would be refused.
        if (100 % o.fps != 0)
            return "a GIF counts time in hundredths of a second: give --fps 50, 25, 20, 10 or another divisor of 100";
        return "";
    }
    // Returns before the codec lookup, since a lossless video has its codec fixed and no quality
    // or preset to compare.
    if (o.lossless) {
        if (!o.codec.empty() || o.crf >= 0 || !o.preset.empty())
            return "--lossless chooses its own codec; leave out --codec, --crf and --preset";
        if (ending != "mkv") return "--lossless writes Matroska: give --video a name ending in .mkv";
        return "";
    }
    // A codec named on the command line wins over the one that goes with the ending. A null result
    // leaves nothing to measure --crf or --preset against, so those two are refused and the rest
    // passes.
    const codec_info* codec = o.codec.empty() ? default_codec(ending) : find_codec(o.codec);
    if (!codec) {
        if (o.crf >= 0 || !o.preset.empty())
            return "--crf and --preset need --codec for a ." + ending + " file";
        return "";
    }
    if (ending == "webm" && std::string(codec->name) != "vp9" && std::string(codec->name) != "av1")
        return "a .webm file holds vp9 or av1, not " + std::string(codec->name);
    // An unset quality is negative and passes this test without a case of its own.
    if (o.crf > codec->crf_max)
        return "--crf " + std::to_string(o.crf) + " is above " + std::to_string(codec->crf_max) + ", the most for " +
               codec->name;
    // A negative preset_max marks a codec whose presets are words; otherwise presets are numbers
    // from 0 to preset_max. The message follows the same distinction.
    if (!o.preset.empty() && !valid_preset(*codec, o.preset))
        return std::string("--preset '") + o.preset + "' is not a preset of " + codec->name +
               (codec->preset_max < 0 ? " (ultrafast ... veryfast ... medium ... placebo)"
                                      : " (a number from 0 to " + std::to_string(codec->preset_max) + ")");
    return "";
}


}  // namespace

// Returns the exit status when the program should end here, or nullopt when the capture should
// run. The order is fixed: bind, read, note what was typed, settle the rate, check, derive the
// end.
std::optional<int> parse(int argc, const char* const* argv, options& out) {
    // Work is done on a local copy, so a refused command line leaves the caller's options
    // untouched. It is declared before cmd because the readers inside cmd refer to it.
    options o;
    args::command cmd("capture", "[options]", about, after);
    describe(cmd, o);
    // 2 is not a status of the capture's own: a mistake in the arguments ends with 1.
    cmd.set_usage_status(1);
    if (auto status = cmd.parse(argc, argv)) return status;
    given g;
    // Valid only after cmd.parse has succeeded, as these ask what was actually on the command
    // line.
    g.scale = cmd.given("--scale");
    g.size = cmd.given("--size");
    g.from_frame = cmd.given("--from-frame");
    g.to_frame = cmd.given("--to-frame");
    g.from = cmd.given("--from");
    g.to = cmd.given("--to");
    g.scene = cmd.given("--scene");
    g.seconds = cmd.given("--seconds");
    g.fps = cmd.given("--fps");
    g.thumbnail_at = cmd.given("--thumbnail-at");
    // Equal ends are allowed and write one poll. --from 10 --to 10 is caught here: the start is
    // poll 700 and the end 699. An end from --seconds is not set yet and needs no such test.
    if (o.to_frame >= 0 && o.to_frame < o.from_frame)
        return cmd.bad(g.to || g.from ? std::string("--to is not after --from")
                                      : "--to-frame " + std::to_string(o.to_frame) + " is before --from-frame " +
                                            std::to_string(o.from_frame));
    // The video's rate when --fps does not say: what video sites play for their sizes,
    // the show's own 70 otherwise, 25 for a GIF (whose times are hundredths).
    if (!g.fps && !o.video.empty()) {
        // The GIF test comes first, so a GIF at --size 1280x720 gets 25 and not the 60 of a site
        // size.
        if (ending_of(o.video) == "gif") o.fps = 25;
        else if (g.size && is_site_size(o.canvas_w, o.canvas_h)) o.fps = 60;
    }
    // Runs before the --seconds arithmetic below, which can then assume that no other end was
    // named. There, --from 10 --seconds 2.5 starts at poll 700, lasts 175 polls and ends at 874.
    const std::string wrong = check_together(o, g);
    if (!wrong.empty()) return cmd.bad(wrong);
    // From --from: the length known now; from --scene, once the scene starts.
    if (g.seconds && !g.scene) o.to_frame = o.from_frame + first_poll_at(o.seconds_ms) - 1;
    // Reached only when all checks have passed, so the caller gets a complete set of options or
    // none.
    out = o;
    return std::nullopt;
}

}  // namespace capture
