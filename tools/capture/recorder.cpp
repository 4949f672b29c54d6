// The capture tool's outputs. Video frame k is the screen (frame memory, palette, border)
// as it stands after song poll k; a show belongs to the video frame of the poll that
// follows it. Every file is written in the order things happen, so two runs of the same
// show give the same bytes.
#include "recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include "driver/scenes.h"
#include "driver/show.h"
#include "driver/song.h"
#include "platform/headless.h"
#include "platform/screen_layout.h"
#include "platform/video.h"
#include "frame_timing.h"
#include "interrupt.h"
#include "wav_cut.h"

namespace capture {

namespace fs = std::filesystem;

namespace {

std::string absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// Removed when the process ends, also through an error exit in the middle of the show.
std::string temp_to_remove;
void remove_temp() {
    if (temp_to_remove.empty()) return;
    std::error_code ec;
    fs::remove_all(temp_to_remove, ec);
}

std::string cannot(const char* verb, const std::string& name) {
    return std::string("cannot ") + verb + " \"" + name + "\": " + std::strerror(errno);
}

std::FILE* open_output(const std::string& name, std::string& error) {
    std::FILE* f = std::fopen(name.c_str(), "wbe");
    if (!f) error = cannot("write", name);
    return f;
}

// Frames at `fps` as m:ss.hh.
std::string show_time(int64_t frames, int fps = video_fps) {
    const int64_t hundredths = frames * 100 / fps;
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ".%02" PRId64, hundredths / 6000,
                  hundredths / 100 % 60, hundredths % 100);
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

recorder::~recorder() {
    for (std::FILE* f : {polls_, frames_, scenes_})
        if (f) std::fclose(f);
}

bool recorder::make_temp_dir(std::string& error) {
    if (!temp_dir_.empty()) return true;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/capture-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        error = cannot("make a temporary folder like", pattern);
        return false;
    }
    temp_dir_ = name.data();
    temp_to_remove = temp_dir_;
    std::atexit(remove_temp);
    return true;
}

bool recorder::open(const options& o, std::string& error) {
    opt_ = o;
    // With --scene nothing is written until the scene's first show says from where.
    if (opt_.from_scene > 0) opt_.from_frame = std::numeric_limits<int32_t>::max();
    terminal_ = isatty(STDERR_FILENO) != 0;
    for (std::string* p : {&opt_.png_dir, &opt_.wav, &opt_.video, &opt_.polls, &opt_.frames, &opt_.scenes})
        if (!p->empty()) *p = absolute(*p);

    if (!opt_.video.empty()) {
        ffmpeg_ = find_in_path("ffmpeg", std::getenv("PATH"));
        if (ffmpeg_.empty()) {
            error = "--video needs ffmpeg, which is not installed (no \"ffmpeg\" on PATH); "
                    "install it (Debian: apt-get install ffmpeg) or leave --video out";
            return false;
        }
        if (ending_of(opt_.video).empty()) {
            error = "cannot write \"" + opt_.video + "\": the name needs an ending that "
                    "names the video format, such as .mp4";
            return false;
        }
        std::FILE* probe = open_output(opt_.video, error);
        if (!probe) return false;
        std::fclose(probe);
    }
    if (!opt_.polls.empty() && !(polls_ = open_output(opt_.polls, error))) return false;
    if (!opt_.frames.empty() && !(frames_ = open_output(opt_.frames, error))) return false;
    if (!opt_.scenes.empty() && !(scenes_ = open_output(opt_.scenes, error))) return false;
    if (!opt_.wav.empty()) {
        std::FILE* probe = open_output(opt_.wav, error);
        if (!probe) return false;
        std::fclose(probe);
    }
    if (!opt_.png_dir.empty()) {
        std::error_code ec;
        fs::create_directories(opt_.png_dir, ec);
        if (ec || !fs::is_directory(opt_.png_dir) || access(opt_.png_dir.c_str(), W_OK) != 0) {
            error = "cannot write into the folder \"" + opt_.png_dir + "\": " +
                    (ec ? ec.message() : std::string(std::strerror(errno ? errno : ENOTDIR)));
            return false;
        }
    }

    // The sound: straight into --wav when the whole run is wanted; through a temporary
    // file when it is to be cut to a range or only the video needs it; else nowhere.
    if (!opt_.wav.empty() && !opt_.has_range()) {
        kit_wav_ = opt_.wav;
    } else if (!opt_.wav.empty() || !opt_.video.empty()) {
        if (!make_temp_dir(error)) return false;
        kit_wav_ = temp_dir_ + "/sound.wav";
    } else {
        kit_wav_ = "/dev/null";
    }

    layout_.raw = opt_.raw_size;
    layout_.scale = opt_.scale;
    if (opt_.canvas_w > 0) {
        const placement place = fit_picture(opt_.canvas_w, opt_.canvas_h);
        layout_ = {false, place.scale, opt_.canvas_w, opt_.canvas_h, place.x, place.y};
    }
    if (!opt_.video.empty() && !open_video(error)) return false;
    if (!opt_.png_dir.empty()) {
        // As many writers as threads draw the frames, or one a processor.
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        pngs_ = std::make_unique<png_queue>(opt_.threads > 0 ? opt_.threads : std::max(1, cores), layout_);
    }
    return true;
}

bool recorder::open_video(std::string& error) {
    if (!make_temp_dir(error)) return false;
    const std::string ending = ending_of(opt_.video);
    codec_ = opt_.lossless ? find_codec("ffv1") : opt_.codec.empty() ? default_codec(ending) : find_codec(opt_.codec);
    // The encoders this run needs, asked of this ffmpeg before the show starts.
    std::vector<std::string> needed;
    if (codec_) needed.push_back(codec_->encoder);
    if (opt_.lossless) needed.push_back("flac");
    else if (ending == "webm") needed.push_back("libopus");
    if (!needed.empty()) {
        std::string listing;
        if (run_and_wait(ffmpeg_, {"-hide_banner", "-encoders"}, error, &listing) != 0) {
            error = "cannot ask " + ffmpeg_ + " for its encoders" + (error.empty() ? "" : ": " + error);
            return false;
        }
        for (const std::string& e : needed)
            if (listing.find(" " + e + " ") == std::string::npos) {
                error = "this ffmpeg (" + ffmpeg_ + ") has no " + e + " encoder, which \"" + opt_.video +
                        "\" needs" + (codec_ && e == codec_->encoder && !opt_.lossless
                                          ? std::string(" for ") + codec_->name + "; try another --codec"
                                          : std::string());
                return false;
            }
    }

    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    video_parts::settings s;
    s.ffmpeg = ffmpeg_;
    s.folder = temp_dir_;
    s.layout = layout_;
    s.part_ending = part_ending(codec_, ending);
    s.enc.codec = codec_;
    s.enc.crf = opt_.crf;
    s.enc.preset = opt_.preset;
    s.enc.fps = opt_.fps;
    s.enc.key_interval = 2 * opt_.fps;
    // Parts only where the parts are known to join cleanly (a codec of our choosing).
    s.lanes = codec_ ? (opt_.jobs > 0 ? opt_.jobs : cores) : 1;
    if (s.lanes > 1) {
        s.part_frames = int64_t{opt_.part_seconds} * opt_.fps;
        s.enc.threads = std::max(1, 2 * cores / s.lanes);
    }
    video_ = std::make_unique<video_parts>();
    if (!video_->start(s, error)) return false;
    std::vector<std::string> sound_args;
    std::string sound_ending;
    if (sound_codec(opt_.video, opt_.lossless, sound_args, sound_ending)) {
        sound_file_ = temp_dir_ + "/sound." + sound_ending;
        sound_ = std::make_unique<sound_lane>();
        const uint64_t limit = opt_.to_frame >= 0 ? static_cast<uint64_t>(opt_.to_frame + 1) * sound_frames_per_poll
                                                  : UINT64_MAX;
        if (!sound_->start(ffmpeg_, kit_wav_, sound_file_, sound_args, limit, error)) return false;
    }
    return true;
}

void recorder::fail(const std::string& what) {
    if (stop_drawing_) stop_drawing_();
    if (video_) video_->abort();
    sound_.reset();
    if (terminal_) std::fputc('\n', stderr);
    std::fprintf(stderr, "capture: %s\n", what.c_str());
    std::exit(1);
}

void recorder::write_or_fail(std::FILE* f, const std::string& name, const void* data, size_t size) {
    if (std::fwrite(data, 1, size, f) != size) fail(cannot("write", name));
}

bool recorder::wants_pixels(const show_state& show) {
    if (opt_.from_scene > 0 && !scene_found_) return show.scene >= opt_.from_scene;
    // The show belongs to the poll that follows it.
    return writes(polls_done_);
}

void recorder::on_show() {
    const int64_t k = polls_done_;
    const int64_t show = shows_done_++;
    if (opt_.from_scene > 0 && !scene_found_ && show_ && show_->scene >= opt_.from_scene) {
        scene_found_ = true;
        opt_.from_frame = k;
        // --seconds from here, within the limit a looping song set.
        if (opt_.seconds_ms >= 0) {
            const int64_t last = k + first_poll_at(opt_.seconds_ms) - 1;
            opt_.to_frame = opt_.to_frame >= 0 ? std::min(opt_.to_frame, last) : last;
        }
    }
    if (writes(k)) {
        if (frames_ && show % opt_.every == 0) need(show, -1, false);
        if (scenes_) {
            const int scene = show_ ? show_->scene : 0;
            if (std::fprintf(scenes_, "%" PRId64 " %d\n", k, scene) < 0) fail(cannot("write", opt_.scenes));
        }
    }
    if (!deferred_) frame_drawn(show, platform::frame_memory());
}

void recorder::need(int64_t show, int64_t poll, bool video) {
    pending_output out;
    out.show = show;
    out.poll = poll;
    out.video = video;
    // Before the first show the frame memory is what the mode switch left.
    if (show < 0 || show < drawn_) return write_output(out, show < 0 ? platform::frame_memory() : drawn_memory_);
    if (poll >= 0) {
        // The registers as they stand at this poll, set as the display sets them.
        const platform::vga_ports& now = headless::ports();
        out.ports = std::make_unique<platform::vga_ports>();
        out.ports->out(0x3C8, 0);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) out.ports->out(0x3C9, now.dac(i, c));
        out.ports->in(0x3DA);
        out.ports->out(0x3C0, 0x31);
        out.ports->out(0x3C0, now.border());
    }
    pending_.push_back(std::move(out));
}

void recorder::frame_drawn(int64_t number, const uint8_t* memory) {
    drawn_ = number + 1;
    drawn_memory_ = memory;
    while (!pending_.empty() && pending_.front().show <= number) {
        write_output(pending_.front(), memory);
        pending_.pop_front();
    }
}

void recorder::write_output(const pending_output& out, const uint8_t* memory) {
    if (out.poll < 0) {
        write_or_fail(frames_, opt_.frames, memory, platform::frame_bytes);
        return;
    }
    const platform::vga_ports& ports = out.ports ? *out.ports : headless::ports();
    if (!opt_.png_dir.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06" PRId64 ".png", out.poll);
        const std::string path = opt_.png_dir + name;
        if (!pngs_->add(path, ports, memory)) fail(pngs_->error());
    }
    if (out.video && !video_->add(ports, memory)) fail(video_->error());
}

void recorder::on_poll(const song_state& song, const show_state& /*show*/) {
    const int64_t k = polls_done_++;
    if (limit_check_ && (k + 1 >= limit_check_->limit_polls() || limit_check_->ready())) apply_song_limit();
    last_position_ = song.position;
    last_row_ = song.row;
    if (stop_after_ < 0 && interrupt_signal() != 0) notice_interrupt(k);
    if (writes(k)) {
        ++frames_in_range_;
        if (polls_ && std::fprintf(polls_, "%" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 "\n",
                                   song.position, song.pattern, song.row, song.sync) < 0)
            fail(cannot("write", opt_.polls));
        const int64_t j = video_ ? video_frame_of_poll(k, opt_.fps) : -1;
        if (j >= 0 && first_video_frame_ < 0) {
            first_video_frame_ = j;
            // The sound starts with the first frame: at the first poll written or up to
            // one video frame after it.
            if (sound_) sound_->set_first(static_cast<uint64_t>(j) * sound_rate / static_cast<uint64_t>(opt_.fps));
        }
        // The screen of this poll: the frame memory of the last show before it.
        if (!opt_.png_dir.empty() || j >= 0) need(shows_done_ - 1, k, j >= 0);
    }
    rows_seen_ = std::max(rows_seen_, song.row + 1);
    // Nothing is written after the last frame asked for: a waiting key ends the show.
    if (k == opt_.to_frame) headless::set_key_waiting_from_frame(headless::frames_presented());
    progress_tick();
}

// The limit's answer: when it applies, the frames end at it as at --to-frame (or sooner,
// where --seconds ends them first).
void recorder::apply_song_limit() {
    const song_limit& limit = limit_check_->result();
    limit_check_ = nullptr;
    if (!limit.applies) return;
    limit_applied_ = true;
    opt_.to_frame = opt_.to_frame >= 0 ? std::min(opt_.to_frame, limit.last_poll) : limit.last_poll;
    if (terminal_) std::fputc('\n', stderr);
    std::fprintf(stderr, "capture: warning: %s\n", limit.warning.c_str());
}

// The show stops after this poll's frame, as at --to-frame: a waiting key ends it.
void recorder::notice_interrupt(int64_t k) {
    stop_after_ = k;
    headless::set_key_waiting_from_frame(headless::frames_presented());
    if (terminal_) std::fputc('\n', stderr);
    std::fprintf(stderr, "capture: %s: the show stops at frame %" PRId64 " (%s)%s\n", signal_name(interrupt_signal()), k,
                 show_time(k + 1).c_str(),
                 !video_ ? ""
                 : interrupt_drops_video() ? "; the unfinished video will be removed"
                                           : "; the video is finished with what was recorded (Ctrl+C again drops it)");
    std::fflush(stderr);
}

int recorder::drop_video() {
    video_->abort();
    sound_.reset();
    std::remove(opt_.video.c_str());
    if (terminal_) std::fputc('\n', stderr);
    std::fprintf(stderr, "capture: %s: the encoders are stopped and the unfinished video \"%s\" is removed\n",
                 signal_name(interrupt_signal()), opt_.video.c_str());
    return 1;
}

void recorder::remove_temporary_files() {
    if (temp_dir_.empty()) {
        std::fprintf(stderr, "capture: %s: no temporary files were left\n", signal_name(interrupt_signal()));
        return;
    }
    remove_temp();
    std::error_code ec;
    const bool gone = !fs::exists(temp_dir_, ec);
    std::fprintf(stderr, "capture: %s: %s the temporary files in \"%s\"\n", signal_name(interrupt_signal()),
                 gone ? "removed" : "could not remove", temp_dir_.c_str());
}

void recorder::progress_tick() {
    if (terminal_) {
        if (seconds_since(last_progress_) < 0.5) return;
        last_progress_ = std::chrono::steady_clock::now();
        progress(false);
    } else {
        progress(false);
    }
}

void recorder::progress(bool final_line) {
    const double elapsed = seconds_since(started_);
    // How far the show is: exact with --to-frame, else from the song position against the
    // position that ends the last scene (patterns taken as long as the longest seen).
    double total_polls = 0;
    if (opt_.to_frame >= 0) {
        total_polls = static_cast<double>(opt_.to_frame + 1);
    } else {
        const double end = scene_threshold[7];
        const double at = std::min(end, last_position_ + static_cast<double>(last_row_) / rows_seen_);
        if (at > 0.25) total_polls = static_cast<double>(polls_done_) * end / at;
    }
    // Before the song says how far it is, the total is not known and nothing is done yet.
    if (final_line || (total_polls > 0 && total_polls < static_cast<double>(polls_done_)))
        total_polls = static_cast<double>(polls_done_);
    const double from = static_cast<double>(opt_.from_frame);
    double done = std::max(0.0, static_cast<double>(polls_done_) - from);
    double total = std::max(0.0, total_polls - from);
    if (video_) {
        // The video is the last to be done: count its frames, encoded against expected.
        done = static_cast<double>(video_->frames_encoded());
        total = final_line ? static_cast<double>(video_->frames_added()) : total * opt_.fps / video_fps;
        total = std::max(total, static_cast<double>(video_->frames_added()));
    }
    const double fraction = total > 0 ? std::min(1.0, done / total) : 0.0;
    const int tenth = static_cast<int>(fraction * 10);
    if (!terminal_ && !final_line && tenth <= last_tenth_) return;
    // Show seconds done a second: played, or with a video encoded.
    const double done_seconds = video_ ? done / opt_.fps : static_cast<double>(polls_done_) / video_fps;
    const double speed = elapsed > 0 ? done_seconds / elapsed : 0.0;
    char left[32] = "";
    if (fraction > 0.005 && !final_line)
        std::snprintf(left, sizeof left, ", %.0f s left", elapsed * (1 - fraction) / fraction);
    char line[240];
    std::snprintf(line, sizeof line,
                  "capture: %" PRId64 " frames, %s of %s%s played, %3.0f%%%s, %.1f s, %.1fx real time%s, position %" PRIu32
                  " row %" PRIu32,
                  polls_done_, show_time(polls_done_).c_str(), final_line || opt_.to_frame >= 0 ? "" : "~",
                  total_polls > 0 ? show_time(static_cast<int64_t>(total_polls)).c_str() : "?",
                  fraction * 100, video_ ? " encoded" : " done", elapsed, speed, left, last_position_, last_row_);
    if (terminal_) {
        std::fprintf(stderr, "\r%s\033[K%s", line, final_line ? "\n" : "");
    } else {
        // Without a terminal: a line at every tenth of the work, and the last.
        last_tenth_ = tenth;
        std::fprintf(stderr, "%s\n", line);
    }
    std::fflush(stderr);
}

int recorder::finish() {
    // A scene that never came: nothing was written, from where the show ended.
    if (opt_.from_scene > 0 && !scene_found_) opt_.from_frame = polls_done_;
    if (!video_) progress(true);
    int status = 0;
    if (pngs_) {
        if (!pngs_->finish()) {
            std::fprintf(stderr, "capture: %s\n", pngs_->error().c_str());
            status = 1;
        }
        pngs_.reset();
    }
    for (auto [f, name] : {std::pair{&polls_, &opt_.polls}, std::pair{&frames_, &opt_.frames},
                           std::pair{&scenes_, &opt_.scenes}}) {
        if (!*f) continue;
        const bool bad = std::ferror(*f) != 0;
        if (std::fclose(*f) != 0 || bad) {
            std::fprintf(stderr, "capture: %s\n", cannot("write", *name).c_str());
            status = 1;
        }
        *f = nullptr;
    }

    // The sound of the polls written: from_frame .. to_frame.
    if (opt_.has_range() && !opt_.wav.empty()) {
        std::string error;
        const uint64_t first = static_cast<uint64_t>(opt_.from_frame) * sound_frames_per_poll;
        const uint64_t count = static_cast<uint64_t>(frames_in_range_) * sound_frames_per_poll;
        // The kit wrote the whole sound to the WAV file itself where the range was set
        // only during the show (the limit): the cut goes beside it, then over it.
        const bool in_place = kit_wav_ == opt_.wav;
        const std::string cut = in_place ? opt_.wav + ".part" : opt_.wav;
        bool cut_made = cut_wav(kit_wav_, cut, first, count, error);
        if (cut_made && in_place && std::rename(cut.c_str(), opt_.wav.c_str()) != 0) {
            error = cannot("write", opt_.wav);
            cut_made = false;
        }
        if (!cut_made) {
            if (in_place) std::remove(cut.c_str());
            std::fprintf(stderr, "capture: %s\n", error.c_str());
            return 1;
        }
    }
    if (!video_) return status;
    if (interrupt_drops_video()) return drop_video();

    // The video's sound runs from its first frame to the end of the last poll written.
    const uint64_t first = first_video_frame_ < 0 ? 0
                               : static_cast<uint64_t>(first_video_frame_) * sound_rate / static_cast<uint64_t>(opt_.fps);
    const uint64_t end = static_cast<uint64_t>(opt_.from_frame + frames_in_range_) * sound_frames_per_poll;
    std::string sound = kit_wav_;
    if (sound_) {
        sound = sound_file_;
        if (sound_->finish(opt_.has_range() || stop_after_ >= 0 ? end : UINT64_MAX) != 0) {
            std::fprintf(stderr, "capture: ffmpeg could not encode the sound for \"%s\"\n", opt_.video.c_str());
            std::remove(opt_.video.c_str());
            return 1;
        }
    } else if (opt_.has_range() || stop_after_ >= 0) {
        std::string error;
        sound = temp_dir_ + "/range.wav";
        if (!cut_wav(kit_wav_, sound, first, end > first ? end - first : 0, error)) {
            std::fprintf(stderr, "capture: %s\n", error.c_str());
            return 1;
        }
    }
    const int made = finish_video(sound);
    return made != 0 ? made : status;
}

int recorder::finish_video(const std::string& sound) {
    const double played = seconds_since(started_);
    video_->end_input();
    while (!video_->wait_done(terminal_ ? 500 : 200)) {
        if (interrupt_drops_video()) return drop_video();
        progress_tick();
    }
    progress(true);
    const double encoded = seconds_since(started_);
    auto give_up = [&](const std::string& why) {
        std::fprintf(stderr, "capture: %s\n", why.c_str());
        std::remove(opt_.video.c_str());
        return 1;
    };
    if (frames_in_range_ == 0 || video_->frames_added() == 0)
        return give_up("no video made: the show ended at frame " + std::to_string(polls_done_ - 1) +
                       (opt_.from_scene > 0 && !scene_found_
                            ? ", before scene " + std::to_string(opt_.from_scene)
                            : ", before --from-frame " + std::to_string(opt_.from_frame)));
    const std::string list = temp_dir_ + "/parts.txt";
    std::string error;
    if (!video_->write_list(list, error)) return give_up("no video made for \"" + opt_.video + "\": " + error);
    if (interrupt_drops_video()) return drop_video();
    const int joined = run_and_wait(ffmpeg_, join_args(list, sound, opt_.video, codec_), error);
    if (interrupt_drops_video()) return drop_video();
    if (joined != 0)
        return give_up("ffmpeg could not join picture and sound into \"" + opt_.video + "\" (status " +
                       std::to_string(joined) + ")" + (error.empty() ? "" : ": " + error));
    const double elapsed = seconds_since(started_);
    const int64_t frames = video_->frames_added();
    const double length = static_cast<double>(frames) / opt_.fps;
    int w = 0, h = 0;
    output_size(layout_, w, h);
    std::fprintf(stderr,
                 "capture: video \"%s\": %" PRId64 " frames, %s long, %d x %d at %d fps, %s, %" PRId64
                 " part%s, made in %.1f s (%.2fx real time: show played in %.1f s, picture encoded in %.1f s, "
                 "joined with the sound in %.1f s)\n",
                 opt_.video.c_str(), frames, show_time(frames, opt_.fps).c_str(), w, h, opt_.fps,
                 opt_.lossless ? "lossless" : codec_ ? codec_->name : "ffmpeg's codec", video_->parts(),
                 video_->parts() == 1 ? "" : "s", elapsed, elapsed > 0 ? length / elapsed : 0.0, played, encoded,
                 elapsed - encoded);
    return 0;
}

}  // namespace capture
