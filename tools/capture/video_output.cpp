// The video: encoders found and started, the join with its sound, title and chapters.
#include "video_output.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

#include "frame_timing.h"
#include "wav_cut.h"
#include "work_folder.h"

namespace capture {

namespace {

constexpr uint64_t sound_rate = 44100;
// At 44100 sound frames a second, 630 frames make one poll 1/70 of a second.
constexpr uint64_t sound_frames_per_poll = 630;

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The last `lines` lines of `text`.
std::string last_lines(const std::string& text, int lines) {
    size_t at = text.size();
    // A final newline closes the last line; without this step it would count as one more, empty
    // line.
    if (at > 0 && text[at - 1] == '\n') --at;
    // Each step goes back to the newline before the current one. For "a\nb\nc\n" and 2 lines it
    // finds the one after b, then the one after a, and what follows is "b\nc\n".
    while (at > 0 && lines > 0) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) return text;
        --lines;
    }
    // Lines still owed here mean the start of the text was reached first, so all of it is
    // returned.
    return lines > 0 ? text : text.substr(at + 1);
}

}  // namespace

int ask_ffmpeg(const std::string& ffmpeg, const std::vector<std::string>& args, std::string& output,
               const std::function<bool()>& give_up, std::string& error) {
    std::string log = temp_base() + "/capture-ffmpeg-XXXXXX";
    // mkstemp fills in the name in place. Only the name is needed from here on, so the descriptor
    // is closed; if no file can be made the question is still asked, just without a log.
    const int fd = mkstemp(log.data());
    if (fd >= 0) close(fd);
    else log.clear();
    wait_rules rules;
    rules.timeout_ms = encoder_query_seconds * 1000;
    rules.give_up = give_up;
    const int status = run_and_wait(ffmpeg, args, error, &output, rules, log);
    if (status != 0 && !log.empty()) {
        const std::string said = last_lines(read_text(log), 25);
        if (!said.empty()) error += (error.empty() ? "" : "; ") + std::string("ffmpeg said:\n") + said;
    }
    // The log is removed whether the question succeeded or not; what matters of it is already in
    // error.
    if (!log.empty()) unlink(log.c_str());
    return status;
}

std::string video_output::why(const std::string& what, const std::string& log) const {
    const std::string said = last_lines(read_text(log), 25);
    return what + (said.empty() ? "" : "; ffmpeg said:\n" + said);
}

// The checks on PATH and on the name come first, as they cost nothing; ffmpeg is run only for a
// name that passes them. It also settles ffmpeg_, codec_ and with_sound_, which start() and
// finish() rely on, so it must come before both.
bool video_output::check(const options& o, std::string& error) {
    opt_ = o;
    ffmpeg_ = find_in_path("ffmpeg", std::getenv("PATH"));
    if (ffmpeg_.empty()) {
        error = "--video needs ffmpeg, which is not installed (no \"ffmpeg\" on PATH); "
                "install it (Debian: apt-get install ffmpeg) or leave --video out";
        return false;
    }
    const std::string ending = ending_of(o.video);
    if (ending.empty()) {
        error = "cannot write \"" + o.video + "\": the name needs an ending that names the video format, such as .mp4";
        return false;
    }
    for (const char* sound : {"mp3", "flac", "opus", "ogg", "oga", "m4a", "aac", "wav"})
        if (ending == sound) {
            error = "cannot write \"" + o.video + "\": ." + ending + " is a sound format, and --video writes a picture "
                    "with its sound; --audio FILE writes the sound alone";
            return false;
        }
    // Lossless outranks a codec named by the user. A null codec_ leaves the choice to ffmpeg, and
    // the muxer question below then has to confirm the ending.
    codec_ = o.lossless ? find_codec("ffv1") : o.codec.empty() ? default_codec(ending) : find_codec(o.codec);
    with_sound_ = !o.no_sound && ending != "gif";
    // The encoders and the format this run needs, asked of this ffmpeg before the show.
    std::vector<std::string> needed;
    // Only encoders this run names itself are listed; for other endings the sound's encoder is not
    // asked about here.
    if (codec_) needed.push_back(codec_->encoder);
    if (with_sound_ && o.lossless) needed.push_back("flac");
    else if (with_sound_ && ending == "webm") needed.push_back("libopus");
    std::string listing;
    if (ask_ffmpeg(ffmpeg_, {"-hide_banner", "-encoders"}, listing, give_up_, error) != 0) {
        error = "cannot ask " + ffmpeg_ + " for its encoders" + (error.empty() ? "" : ": " + error);
        return false;
    }
    // The spaces around the name keep it from matching inside a longer encoder name.
    for (const std::string& e : needed)
        if (listing.find(" " + e + " ") == std::string::npos) {
            // Another codec is suggested only when the missing encoder belongs to a codec that can
            // be changed: lossless fixes it, and the sound's encoder does not depend on it.
            error = "this ffmpeg (" + ffmpeg_ + ") has no " + e + " encoder, which \"" + o.video + "\" needs" +
                    (codec_ && e == codec_->encoder && !o.lossless
                         ? std::string(" for ") + codec_->name + "; try another --codec"
                         : std::string());
            return false;
        }
    // ffmpeg's help for a muxer states a default video codec only when the format can hold a
    // picture, so an unknown ending and a format without pictures both end here.
    if (!codec_) {
        // A format of ffmpeg's own choice: it must know the ending and put a picture in it.
        std::string muxer;
        if (ask_ffmpeg(ffmpeg_, {"-hide_banner", "-h", "muxer=" + ending}, muxer, give_up_, error) != 0 ||
            muxer.find("Default video codec") == std::string::npos) {
            error = "cannot write \"" + o.video + "\": this ffmpeg knows no video format for the ending ." + ending +
                    " (--help names the endings)";
            return false;
        }
    }
    return true;
}

bool video_output::start(const options& o, const std::string& folder, const picture_layout& layout,
                         const std::string& sound, const std::string& out, std::string& error) {
    opt_ = o;
    folder_ = folder;
    kit_sound_ = sound;
    out_ = out;
    const std::string ending = ending_of(o.video);
    // hardware_concurrency() may answer 0 when it does not know, and cores is used below as a
    // count of lanes.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    video_parts::settings s;
    s.ffmpeg = ffmpeg_;
    s.folder = folder;
    s.layout = layout;
    s.part_ending = part_ending(codec_, ending);
    s.enc.codec = codec_;
    s.enc.crf = o.crf;
    s.enc.preset = o.preset;
    s.enc.fps = o.fps;
    // Counted in video frames, so it covers two seconds at each rate: 60 frames at 30 a second.
    s.enc.key_interval = 2 * o.fps;
    s.give_up = give_up_;
    // Parts only where the parts are known to join cleanly (a codec of our choosing; a GIF
    // has one palette for the whole).
    const bool parted = codec_ && std::string(codec_->name) != "gif";
    // A single lane encodes the whole video in order; with several, each takes a part of
    // part_seconds at a time.
    s.lanes = parted ? (o.jobs > 0 ? o.jobs : cores) : 1;
    if (s.lanes > 1) {
        s.part_frames = int64_t{o.part_seconds} * o.fps;
        // The encoders together get about twice as many threads as there are cores: 8 cores and 3
        // lanes give 5 threads each, and many lanes on few cores still get 1.
        s.enc.threads = std::max(1, 2 * cores / s.lanes);
    }
    parts_ = std::make_unique<video_parts>();
    if (!parts_->start(s, error)) return false;
    std::vector<std::string> sound_args;
    std::string sound_ending;
    // When sound_codec() declines, sound_ stays null and finish() hands the join a WAV file
    // instead.
    if (with_sound_ && sound_codec(o.video, o.lossless, sound_args, sound_ending)) {
        if (o.sound_rate != 44100) sound_args.insert(sound_args.end(), {"-ar", std::to_string(o.sound_rate)});
        sound_file_ = folder + "/sound." + sound_ending;
        // An AAC decoder gives 1024 samples of the encoder's start-up before the sound.
        // MP4 would cut them with an edit list, which upload guidance advises against: the
        // sound fed starts that much later instead, so that what plays at each time is the
        // sound of that time.
        if (sound_ending == "m4a" && ending != "mkv")
            priming_ = (1024 * sound_rate + static_cast<uint64_t>(o.sound_rate) / 2) / static_cast<uint64_t>(o.sound_rate);
        sound_ = std::make_unique<sound_lane>();
        // to_frame is itself part of the capture, hence the + 1: 69 gives 70 polls, or 44100 sound
        // frames. This keeps the feed from running past the range while the show is still writing
        // sound.
        const uint64_t limit = o.to_frame >= 0 ? static_cast<uint64_t>(o.to_frame + 1) * sound_frames_per_poll
                                               : UINT64_MAX;
        if (!sound_->start(ffmpeg_, sound, sound_file_, sound_args, limit, error, folder + "/sound.log")) return false;
    }
    return true;
}

int64_t video_output::frame_of_poll(int64_t k) const { return video_frame_of_poll(k, opt_.fps); }

// Expects polls in play order. Those before the first one that shows a video frame start neither
// sound nor chapters.
void video_output::poll_written(int64_t k, int scene) {
    const int64_t j = frame_of_poll(k);
    // The sound's start follows from the frame number: frame 60 at 30 a second is sound frame
    // 88200, plus the priming. For a 48000 Hz output that is 941 (1024 samples converted to 44100
    // Hz and rounded), so feeding begins at 89141.
    if (j >= 0 && first_frame_ < 0) {
        first_frame_ = j;
        // The sound starts with the first frame: at the first poll written or up to one
        // video frame after it.
        if (sound_) sound_->set_first(static_cast<uint64_t>(j) * sound_rate / static_cast<uint64_t>(opt_.fps) + priming_);
    }
    // last_scene_ is left alone until a first frame exists, so a scene that began earlier still
    // gets its chapter once the video starts. Times are milliseconds from that first frame: 90
    // frames at 30 a second give 3000.
    if (scene != last_scene_ && first_frame_ >= 0) {
        last_scene_ = scene;
        // A chapter starts with the first video frame that shows the scene.
        const int64_t at = (j >= 0 ? j : frame_of_poll(k + 1)) - first_frame_;
        // Before scene 1 the show waits for the music's cue.
        chapters_.push_back({std::max<int64_t>(0, at) * 1000 / opt_.fps,
                             scene == 0 ? std::string("Start") : "Scene " + std::to_string(scene)});
    }
}

// Dropping the sound lane runs its destructor, which ends the feed and its encoder. parts_ is
// kept, so its counts and error() can still be asked for.
void video_output::abort() {
    if (parts_) parts_->abort();
    sound_.reset();
}

// The order is sound, picture, list of parts, metadata, join; each step needs the files of those
// before it. A wait given up returns 1 without a message, as that is no failure of ffmpeg.
int video_output::finish(uint64_t sound_end, bool cut_sound, const std::function<void()>& tick,
                         const std::function<bool()>& give_up) {
    const auto started = std::chrono::steady_clock::now();
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "capture: %s\n", what.c_str());
        return 1;
    };
    // The sound runs from the first video frame to the end of the last poll written.
    const uint64_t first = first_frame_ < 0 ? 0 : static_cast<uint64_t>(first_frame_) * sound_rate / static_cast<uint64_t>(opt_.fps);
    // What the join gets as sound: the lane's encoded file, a cut of the kit's WAV, the whole WAV,
    // or an empty name for a video without sound.
    std::string sound = with_sound_ ? kit_sound_ : std::string();
    if (sound_) {
        sound = sound_file_;
        wait_rules rules;
        rules.give_up = give_up;
        // UINT64_MAX lets the feed run to the end of the WAV, or to the limit given at the start.
        if (sound_->finish(cut_sound ? sound_end : UINT64_MAX, rules) != 0) {
            if (give_up && give_up()) return 1;
            return fail(why("ffmpeg could not encode the sound for \"" + opt_.video + "\"", folder_ + "/sound.log"));
        }
    } else if (with_sound_ && cut_sound) {
        std::string error;
        sound = folder_ + "/range.wav";
        // The length is held at 0 when the range ends before the first video frame; the unsigned
        // difference would otherwise wrap to a huge count.
        if (!cut_wav(kit_sound_, sound, first, sound_end > first ? sound_end - first : 0, error)) return fail(error);
    }
    // The lanes have been encoding all along; this tells those waiting for a further frame that
    // none will come.
    parts_->end_input();
    // Each wait lasts at most 200 ms, which sets how often tick runs and how soon a request to
    // stop is noticed.
    while (!parts_->wait_done(200)) {
        if (give_up && give_up()) return 1;
        if (tick) tick();
    }
    // Covers the wait for the sound as well as for the picture.
    encode_seconds_ = seconds_since(started);
    if (parts_->frames_added() == 0) return fail("no video made: no frame was written");
    const std::string list = folder_ + "/parts.txt";
    std::string error;
    // wait_done() also returns true after a lane has failed, so this is where such a failure
    // shows: write_list() refuses and passes on the lane's message.
    if (!parts_->write_list(list, error)) return fail("no video made for \"" + opt_.video + "\": " + error);

    // The title and a chapter per scene.
    std::string metadata;
    // For a GIF metadata stays empty, and the join is given that empty name.
    const bool chapters = ending_of(opt_.video) != "gif";
    if (chapters) {
        metadata = folder_ + "/metadata.txt";
        std::FILE* f = std::fopen(metadata.c_str(), "we");
        const std::string text = metadata_text(opt_.title, chapters_, parts_->frames_added() * 1000 / opt_.fps);
        const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose is called even after a short write, so the file is not left open, and its result
        // counts because buffered text may reach the disk only then.
        if ((f && std::fclose(f) != 0) || !written) return fail("cannot write \"" + metadata + "\"");
    }
    wait_rules rules;
    rules.give_up = give_up;
    const std::string log = folder_ + "/join.log";
    const auto join_started = std::chrono::steady_clock::now();
    const int joined = run_and_wait(ffmpeg_, join_args(list, sound, out_, codec_, metadata), error, nullptr, rules, log);
    join_seconds_ = seconds_since(join_started);
    // Asked before the status is looked at, so that a join ended on request is not reported as an
    // ffmpeg error.
    if (give_up && give_up()) return 1;
    if (joined != 0)
        return fail(why("ffmpeg could not join picture and sound into \"" + opt_.video + "\" (status " +
                            std::to_string(joined) + ")" + (error.empty() ? "" : ": " + error),
                        log));
    return 0;
}

}  // namespace capture
