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
#include <thread>

#include "driver/show.h"
#include "driver/song.h"
#include "platform/headless.h"
#include "platform/screen_layout.h"
#include "platform/video.h"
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

std::string show_time(int64_t polls) {
    const int64_t hundredths = polls * 100 / video_fps;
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

    if (!opt_.video.empty()) {
        if (!make_temp_dir(error)) return false;
        video_picture_ = temp_dir_ + "/picture." + ending_of(opt_.video);
        int w = platform::frame_width, h = platform::frame_height;
        if (!opt_.raw_size) {
            w = platform::content_units_w * opt_.scale;
            h = platform::content_units_h * opt_.scale;
        }
        if (!encoder_.start(ffmpeg_, encode_args(w, h, video_fps, video_picture_, opt_.video), true, error))
            return false;
        encoding_ = true;
    }
    // Started after ffmpeg, so that it is forked from a single-threaded process.
    if (!opt_.png_dir.empty()) {
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        pngs_ = std::make_unique<png_queue>(cores > 2 ? std::min(8, cores - 1) : 1);
    }
    return true;
}

void recorder::fail(const std::string& what) {
    if (terminal_) std::fputc('\n', stderr);
    std::fprintf(stderr, "capture: %s\n", what.c_str());
    std::exit(1);
}

void recorder::write_or_fail(std::FILE* f, const std::string& name, const void* data, size_t size) {
    if (std::fwrite(data, 1, size, f) != size) fail(cannot("write", name));
}

void recorder::on_show() {
    const int64_t k = polls_done_;
    const int64_t show = shows_done_++;
    if (!opt_.in_range(k)) return;
    if (frames_ && show % opt_.every == 0)
        write_or_fail(frames_, opt_.frames, platform::frame_memory(), platform::frame_bytes);
    if (scenes_) {
        const int scene = show_ ? show_->scene : 0;
        if (std::fprintf(scenes_, "%" PRId64 " %d\n", k, scene) < 0) fail(cannot("write", opt_.scenes));
    }
}

void recorder::on_poll(const song_state& song, const show_state& /*show*/) {
    const int64_t k = polls_done_++;
    last_position_ = song.position;
    last_row_ = song.row;
    if (opt_.in_range(k)) {
        ++frames_in_range_;
        if (polls_ && std::fprintf(polls_, "%" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 "\n",
                                   song.position, song.pattern, song.row, song.sync) < 0)
            fail(cannot("write", opt_.polls));
        if (opt_.wants_pictures()) {
            int w = platform::frame_width, h = platform::frame_height;
            if (opt_.raw_size)
                platform::compose_raw(headless::ports(), platform::frame_memory(), rgb_);
            else
                platform::compose(headless::ports(), platform::frame_memory(), opt_.scale, rgb_, w, h, true);
            if (!opt_.png_dir.empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "/frame-%06" PRId64 ".png", k);
                const std::string path = opt_.png_dir + name;
                if (!pngs_->add(path, w, h, rgb_)) fail(pngs_->error());
            }
            if (encoding_ && !encoder_.write(rgb_.data(), rgb_.size()))
                fail(std::string("ffmpeg stopped taking frames for \"") + opt_.video + "\": " +
                     std::strerror(errno));
        }
    }
    if (terminal_ && seconds_since(last_progress_) >= 0.5) {
        last_progress_ = std::chrono::steady_clock::now();
        progress(false);
    }
}

void recorder::progress(bool final_line) {
    const double elapsed = seconds_since(started_);
    const double show_seconds = static_cast<double>(polls_done_) / video_fps;
    const double speed = elapsed > 0 ? show_seconds / elapsed : 0.0;
    char line[200];
    std::snprintf(line, sizeof line,
                  "capture: %" PRId64 " frames (%s of show), position %" PRIu32 " row %" PRIu32
                  ", %.1f s, %.1fx real time",
                  polls_done_, show_time(polls_done_).c_str(), last_position_, last_row_, elapsed, speed);
    if (terminal_) std::fprintf(stderr, "\r%s\033[K%s", line, final_line ? "\n" : "");
    else if (final_line) std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

int recorder::finish() {
    progress(true);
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

    // The sound of the frames written: polls from_frame .. to_frame.
    std::string sound = kit_wav_;
    if (opt_.has_range() && (!opt_.wav.empty() || !opt_.video.empty())) {
        const std::string cut = opt_.wav.empty() ? temp_dir_ + "/range.wav" : opt_.wav;
        std::string error;
        const uint64_t first = static_cast<uint64_t>(opt_.from_frame) * sound_frames_per_poll;
        const uint64_t count = static_cast<uint64_t>(frames_in_range_) * sound_frames_per_poll;
        if (!cut_wav(kit_wav_, cut, first, count, error)) {
            std::fprintf(stderr, "capture: %s\n", error.c_str());
            return 1;
        }
        sound = cut;
    }

    if (encoding_) {
        encoding_ = false;
        const int encoded = encoder_.finish();
        if (frames_in_range_ == 0) {
            std::fprintf(stderr, "capture: no video made: the show ended at frame %" PRId64
                                 ", before --from-frame %" PRId64 "\n",
                         polls_done_ - 1, opt_.from_frame);
            std::remove(opt_.video.c_str());
            return 1;
        }
        if (encoded != 0) {
            std::fprintf(stderr, "capture: ffmpeg could not encode the picture for \"%s\" (status %d)\n",
                         opt_.video.c_str(), encoded);
            std::remove(opt_.video.c_str());
            return 1;
        }
        std::string error;
        const int joined = run_and_wait(ffmpeg_, mux_args(video_picture_, sound, opt_.video), error);
        if (joined != 0) {
            std::fprintf(stderr, "capture: ffmpeg could not join picture and sound into \"%s\" (status %d)%s%s\n",
                         opt_.video.c_str(), joined, error.empty() ? "" : ": ", error.c_str());
            std::remove(opt_.video.c_str());
            return 1;
        }
        const double elapsed = seconds_since(started_);
        const double length = static_cast<double>(frames_in_range_) / video_fps;
        std::fprintf(stderr, "capture: video \"%s\": %" PRId64 " frames, %s long, made in %.1f s (%.2fx real time)\n",
                     opt_.video.c_str(), frames_in_range_, show_time(frames_in_range_).c_str(), elapsed,
                     elapsed > 0 ? length / elapsed : 0.0);
    }
    return status;
}

}  // namespace capture
