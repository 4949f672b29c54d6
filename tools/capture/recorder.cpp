// The capture tool's outputs. Video frame k is the screen (frame memory, palette, border)
// as it stands after song poll k; a show belongs to the video frame of the poll that
// follows it. Every file is written in the order things happen, so two runs of the same
// show give the same bytes.
#include "recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "driver/play_order.h"
#include "driver/scenes.h"
#include "driver/show.h"
#include "driver/song.h"
#include "frame_timing.h"
#include "interrupt.h"
#include "kit/kit.h"
#include "platform/headless.h"
#include "platform/screen_layout.h"
#include "platform/video.h"
#include "png.h"
#include "wav_cut.h"

namespace capture {

namespace fs = std::filesystem;

namespace {

std::string absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// One kept video frame in the temporary folder: frame memory, palette, border.
constexpr int64_t kept_frame_bytes = 64000 + 768 + 1;

}  // namespace

bool recorder::open(const options& o, song_limit_check* limit, std::string& error) {
    opt_ = o;
    limit_check_ = limit;
    line_.start(isatty(STDERR_FILENO) != 0);
    for (std::string* p : {&opt_.png_dir, &opt_.wav, &opt_.video, &opt_.audio, &opt_.polls, &opt_.frames, &opt_.scenes,
                           &opt_.thumbnail})
        if (!p->empty()) *p = absolute(*p);
    limits_.start(opt_, limit);

    // First everything that can be checked, with no output touched.
    if (!opt_.video.empty()) {
        video_ = std::make_unique<video_output>();
        video_->set_give_up([] { return interrupt_signal() != 0; });
        if (!video_->check(opt_, error)) return false;
    }
    if (!opt_.audio.empty()) {
        audio_ = std::make_unique<audio_output>();
        audio_->set_give_up([] { return interrupt_signal() != 0; });
        if (!audio_->check(opt_, error)) return false;
    }
    if (!out_.check(opt_, error)) return false;
    layout_.raw = opt_.raw_size;
    layout_.scale = opt_.scale;
    if (opt_.canvas_w > 0) {
        const placement place = fit_picture(opt_.canvas_w, opt_.canvas_h);
        layout_ = {false, place.scale, opt_.canvas_w, opt_.canvas_h, place.x, place.y};
    }
    const bool sound_through_temp = (!opt_.wav.empty() && (limits_.has_range() || !opt_.video.empty())) || audio_;
    if (!opt_.video.empty() || sound_through_temp) {
        for (const std::string& said : remove_stale_temp_folders(temp_base()))
            std::fprintf(stderr, "capture: %s\n", said.c_str());
        if (!check_space(error)) return false;
    }

    // Then the outputs, each under its temporary name.
    if (!out_.open(opt_, error)) return false;
    // The sound: straight into --wav when the whole run is wanted in a file that can be
    // read back; through a temporary file when it is to be cut to a range or the video
    // reads it from a device; else nowhere.
    if (!opt_.wav.empty() && !limits_.has_range() && !(video_ && out_.wav.direct())) {
        kit_wav_ = out_.wav.path();
    } else if (!opt_.wav.empty() || video_ || audio_) {
        if (!temp_.make(error)) return false;
        kit_wav_ = temp_.path() + "/sound.wav";
    } else {
        kit_wav_ = "/dev/null";
    }
    writes_sound_ = kit_wav_ != "/dev/null" || !opt_.wav.empty();
    if (audio_) {
        if (!temp_.make(error)) return false;
        audio_->set_give_up([] { return interrupt_drops_video(); });
    }
    if (video_) {
        if (!temp_.make(error)) return false;
        video_->set_give_up([] { return interrupt_drops_video(); });
        if (!video_->start(opt_, temp_.path(), layout_, kit_wav_, out_.video.path(), error)) return false;
    }
    if (!opt_.png_dir.empty()) {
        // As many writers as threads draw the frames, or one a processor.
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        pngs_ = std::make_unique<png_queue>(opt_.threads > 0 ? opt_.threads : std::max(1, cores), layout_);
    }
    return true;
}

// The temporary folder holds every video frame as it came out (64769 bytes each), the
// encoded parts and the sound: refused at the start when that cannot fit.
bool recorder::check_space(std::string& error) {
    int64_t polls = opt_.to_frame >= 0 ? opt_.to_frame + 1 : -1;
    if (polls < 0 && limit_check_) polls = limit_check_->result().show_polls;
    if (polls < 0) polls = int64_t{opt_.max_seconds} * video_fps;
    if (opt_.from_scene == 0) polls = std::max<int64_t>(0, polls - opt_.from_frame);
    int64_t need = polls * static_cast<int64_t>(sound_frames_per_poll) * 4;
    if (video_) {
        int w = 0, h = 0;
        output_size(layout_, w, h);
        const int64_t frames = polls * opt_.fps / video_fps;
        // The parts: a generous figure for the codecs' quality defaults (FFV1 keeps every
        // pixel: far more).
        const double bits_per_pixel = opt_.lossless ? 6.0 : 0.25;
        need += frames * kept_frame_bytes + static_cast<int64_t>(static_cast<double>(frames) * w * h * bits_per_pixel / 8);
    }
    const std::string base = temp_base();
    const int64_t free = free_bytes(base);
    if (free >= 0 && free < need) {
        error = "the temporary folder \"" + base + "\" has " + size_words(free) + " free, and this capture needs about " +
                size_words(need) + " there; set TMPDIR to a folder with more space (or record less)";
        return false;
    }
    return true;
}

void recorder::fail(const std::string& what) {
    if (stop_drawing_) stop_drawing_();
    if (video_) video_->abort();
    line_.clear();
    std::fprintf(stderr, "capture: %s\n", what.c_str());
    out_.discard();
    std::exit(1);
}

void recorder::check_sound_device(const char* when) {
    const int error = kit::wav_output_error();
    if (error == 0) return;
    const std::string name = kit_wav_ == out_.wav.path() ? opt_.wav : kit_wav_;
    fail("cannot write \"" + name + "\": " + std::strerror(error) + when);
}

void recorder::write_line(out_file::output& f, const char* text) {
    std::string error;
    if (!output_set::write(f, text, std::strlen(text), error)) fail(error);
}

bool recorder::wants_pixels(const show_state& show) {
    if (limits_.waiting_for_scene()) return show.scene >= opt_.from_scene;
    // The show belongs to the poll that follows it.
    return limits_.writes(polls_done_);
}

void recorder::on_show() {
    const int64_t k = polls_done_;
    const int64_t show = shows_done_++;
    if (show_) limits_.show_of_scene(k, show_->scene);
    if (limits_.writes(k)) {
        if (out_.frames.is_open() && show % opt_.every == 0) {
            pending_output out;
            out.show = show;
            need(std::move(out));
        }
        if (out_.scenes.is_open()) {
            char text[48];
            std::snprintf(text, sizeof text, "%" PRId64 " %d\n", k, show_ ? show_->scene : 0);
            write_line(out_.scenes, text);
        }
    }
    if (!deferred_) frame_drawn(show, platform::frame_memory());
}

void recorder::need(pending_output out) {
    const int64_t show = out.show;
    // Before the first show the frame memory is what the mode switch left.
    if (show < 0 || show < drawn_) return write_output(out, show < 0 ? platform::frame_memory() : drawn_memory_);
    if (out.poll >= 0) {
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
        std::string error;
        if (!output_set::write(out_.frames, memory, platform::frame_bytes, error)) fail(error);
        return;
    }
    const platform::vga_ports& ports = out.ports ? *out.ports : headless::ports();
    if (out.thumbnail) {
        // The same file as the PNG frame of this poll.
        png::encoder encoder(png_frame_level);
        screen_scratch scratch;
        thumbnail_png_ = screen_png(encoder, layout_, ports, memory, scratch);
    }
    if (out.png) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06" PRId64 ".png", out.poll);
        if (!pngs_->add(opt_.png_dir + name, ports, memory)) fail(pngs_->error());
    }
    // Once a signal has stopped the encoders, the video is removed at the end: the frames
    // drawn before the show stopped and handed over after it go nowhere, and the end goes
    // on by the signal's path rather than as a failed write.
    if (out.video && !video_->add(ports, memory) && !interrupt_drops_video()) fail(video_->error());
}

void recorder::on_poll(const song_state& song, const show_state& /*show*/) {
    const int64_t k = polls_done_++;
    line_.song_at(song.position, song.row);
    const char* what_happens = !video_ ? "; the outputs are finished with what was recorded"
                               : interrupt_drops_video() ? "; the unfinished video will be removed"
                                                         : "; the outputs, the video included, are finished with what "
                                                           "was recorded (Ctrl+C again drops the video)";
    const bool last = limits_.poll(k, line_, what_happens);
    check_sound_device("");
    if (limits_.writes(k)) {
        ++frames_in_range_;
        if (out_.polls.is_open()) {
            char text[64];
            std::snprintf(text, sizeof text, "%" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 "\n", song.position,
                          song.pattern, song.row, song.sync);
            write_line(out_.polls, text);
        }
        if (video_) video_->poll_written(k, show_ ? show_->scene : 0);
        pending_output out;
        out.show = shows_done_ - 1;   // the screen of this poll: the last show before it
        out.poll = k;
        out.png = !opt_.png_dir.empty();
        out.video = video_ && video_->frame_of_poll(k) >= 0;
        out.thumbnail = out_.thumbnail.is_open() && !thumbnail_taken_ && k >= std::max(opt_.thumbnail_poll, int64_t{0});
        if (out.thumbnail) thumbnail_taken_ = true;   // made when its show is drawn
        if (out.png || out.video || out.thumbnail) need(std::move(out));
    }
    // Nothing is written after the last frame asked for: a waiting key ends the show.
    if (last) headless::set_key_waiting_from_frame(headless::frames_presented());
    progress_tick();
}

int recorder::drop_video() {
    video_->abort();
    out_.video.discard();
    line_.clear();
    std::fprintf(stderr, "capture: %s: the encoders are stopped and the unfinished video \"%s\" is removed\n",
                 signal_name(interrupt_signal()), opt_.video.c_str());
    return 1;
}

void recorder::remove_temporary_files() {
    out_.discard();
    if (!temp_.made()) {
        std::fprintf(stderr, "capture: %s: no temporary files were left\n", signal_name(interrupt_signal()));
        return;
    }
    const bool gone = temp_.remove();
    std::fprintf(stderr, "capture: %s: %s the temporary files in \"%s\"\n", signal_name(interrupt_signal()),
                 gone ? "removed" : "could not remove", temp_.path().c_str());
}

void recorder::progress_tick() {
    // A signal after the show has been played: said at once, then the work goes on (or
    // stops, for a second one, where the wait looks at it).
    if (interrupt_signal() != 0 && !limits_.interrupted() && !finishing_said_) {
        finishing_said_ = true;
        line_.clear();
        if (interrupt_drops_video())
            std::fprintf(stderr, "capture: %s: the encoders are being stopped\n", signal_name(interrupt_signal()));
        else
            std::fprintf(stderr,
                         "capture: %s: the show has been recorded; the video is finished with its %" PRId64
                         " frames (Ctrl+C again stops the encoders and removes it)\n",
                         signal_name(interrupt_signal()), video_ ? video_->frames_added() : 0);
        std::fflush(stderr);
    }
    if (line_.terminal() && !line_.due()) return;
    progress(false);
}

void recorder::progress(bool final_line) {
    progress_figures f;
    f.polls_done = polls_done_;
    // The length: exact with --to-frame, after a stop, or once the song has been followed
    // (the length of a show that ends by itself).
    const int64_t known = limit_check_ ? limit_check_->show_polls() : -1;
    f.total_polls = limits_.interrupted() ? limits_.stopped_after() + 1 : limits_.to() >= 0 ? limits_.to() + 1 : known;
    f.from = limits_.from();
    f.end_position = scene_threshold[7];
    f.video = video_ != nullptr;
    if (video_) {
        f.frames_encoded = video_->frames_encoded();
        f.frames_added = video_->frames_added();
    }
    f.fps = opt_.fps;
    line_.report(f, final_line);
}

// The sound of the polls written: from .. to (or to where the show was stopped).
int recorder::finish_sound() {
    if (!out_.wav.is_open()) return 0;
    std::string error;
    const bool cut = limits_.has_range() || limits_.interrupted();
    const uint64_t first = cut ? static_cast<uint64_t>(limits_.from()) * sound_frames_per_poll : 0;
    const uint64_t count = cut ? static_cast<uint64_t>(frames_in_range_) * sound_frames_per_poll : UINT64_MAX / 8;
    const bool in_place = kit_wav_ == out_.wav.path();
    if (in_place && !cut) return 0;
    if (in_place && out_.wav.direct()) return 0;   // a stream: what the show played, as it went
    // The kit wrote the whole sound to the output itself where the range was set only
    // during the show (the limit, a signal): the cut goes beside it, then over it.
    const std::string to = in_place ? out_.wav.path() + ".cut" : out_.wav.path();
    bool made = cut_wav(kit_wav_, to, first, count, error);
    if (made && in_place && std::rename(to.c_str(), out_.wav.path().c_str()) != 0) {
        error = "cannot write \"" + opt_.wav + "\": " + std::strerror(errno);
        made = false;
    }
    if (!made) {
        if (in_place) std::remove(to.c_str());
        // The message names the output, not its temporary name.
        for (const std::string& name : {to, out_.wav.path()})
            for (size_t at; !name.empty() && name != opt_.wav && (at = error.find(name)) != std::string::npos;)
                error.replace(at, name.size(), opt_.wav);
        line_.clear();
        std::fprintf(stderr, "capture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int recorder::finish_audio() {
    if (interrupt_drops_video()) {
        out_.audio.discard();
        return 0;
    }
    std::string sound = kit_wav_;
    if (limits_.has_range() || limits_.interrupted()) {
        std::string error;
        sound = temp_.path() + "/audio.wav";
        if (!cut_wav(kit_wav_, sound, static_cast<uint64_t>(limits_.from()) * sound_frames_per_poll,
                     static_cast<uint64_t>(frames_in_range_) * sound_frames_per_poll, error)) {
            std::fprintf(stderr, "capture: %s\n", error.c_str());
            return 1;
        }
    }
    line_.clear();
    return audio_->make(sound, out_.audio.path(), temp_.path());
}

bool recorder::finish_thumbnail() {
    if (!out_.thumbnail.is_open()) return true;
    std::string error;
    if (thumbnail_png_.empty()) {
        error = "no thumbnail made for \"" + opt_.thumbnail + "\": no frame was written at or after --thumbnail-at";
    } else if (output_set::write(out_.thumbnail, thumbnail_png_.data(), thumbnail_png_.size(), error)) {
        return true;
    }
    std::fprintf(stderr, "capture: %s\n", error.c_str());
    return false;
}

std::string recorder::range_start() const {
    if (opt_.from_scene > 0) return "scene " + std::to_string(opt_.from_scene);
    return "--from-frame " + std::to_string(limits_.from());
}

int recorder::finish_video() {
    if (interrupt_drops_video()) return drop_video();
    if (frames_in_range_ == 0 || video_->frames_added() == 0) {
        line_.clear();
        std::fprintf(stderr, "capture: no video made: the show ended at frame %" PRId64 ", before %s\n", polls_done_ - 1,
                     range_start().c_str());
        return 1;
    }
    const uint64_t end = static_cast<uint64_t>(limits_.from() + frames_in_range_) * sound_frames_per_poll;
    const int made = video_->finish(end, limits_.has_range() || limits_.interrupted(), [this] { progress_tick(); },
                                    [] { return interrupt_drops_video(); });
    if (interrupt_drops_video()) return drop_video();
    if (made != 0) return made;
    progress(true);
    return 0;
}

int recorder::finish() {
    limits_.show_ended(polls_done_);
    if (!video_) progress(true);
    int status = 0;
    if (pngs_) {
        if (!pngs_->finish()) {
            line_.clear();
            std::fprintf(stderr, "capture: %s\n", pngs_->error().c_str());
            status = 1;
        }
        pngs_.reset();
    }
    // The kit has closed its WAV file: a write, the seek to its header or the close that
    // failed is an error now.
    if (const int error = kit::wav_output_error(); error != 0) {
        line_.clear();
        std::fprintf(stderr, "capture: cannot write \"%s\": %s\n",
                     (kit_wav_ == out_.wav.path() ? opt_.wav : kit_wav_).c_str(), std::strerror(error));
        status = 1;
    }
    if (status == 0 && frames_in_range_ == 0 && limits_.has_range() && !limits_.interrupted()) {
        // The range closed (or the show ended) before its first frame: nothing to keep.
        line_.clear();
        std::fprintf(stderr, "capture: nothing written: the show ended at frame %" PRId64 ", before %s\n",
                     polls_done_ - 1, range_start().c_str());
        status = 1;
    }
    if (status == 0) status = finish_sound();
    if (status == 0 && !finish_thumbnail()) status = 1;
    if (status == 0 && audio_) status = finish_audio();
    bool video_made = false;
    if (status == 0 && video_) {
        status = finish_video();
        video_made = status == 0;
    }
    const bool dropped = video_ && interrupt_drops_video();
    if (status != 0 && !dropped) {
        // A run that failed leaves every output as it was before it.
        out_.discard();
        return 1;
    }
    // Every output in place, in turn.
    std::string error;
    for (out_file::output* f :
         {&out_.polls, &out_.frames, &out_.scenes, &out_.wav, &out_.video, &out_.audio, &out_.thumbnail})
        if (!output_set::commit(*f, error)) {
            std::fprintf(stderr, "capture: %s\n", error.c_str());
            status = 1;
        }
    if (video_made && status == 0) {
        const double elapsed = line_.elapsed();
        const int64_t frames = video_->frames_added();
        const double length = static_cast<double>(frames) / opt_.fps;
        int w = 0, h = 0;
        output_size(layout_, w, h);
        struct stat st {};
        const int64_t bytes = stat(opt_.video.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
        char size[64] = "";
        if (bytes >= 0)
            std::snprintf(size, sizeof size, ", %s at %.1f Mbit/s", size_words(bytes).c_str(),
                          length > 0 ? static_cast<double>(bytes) * 8 / length / 1e6 : 0.0);
        const codec_info* codec = video_->codec();
        std::fprintf(stderr,
                     "capture: video \"%s\": %" PRId64 " frames, %s long, %d x %d at %d fps, %s%s, %" PRId64
                     " part%s%s, made in %.1f s (%.2fx real time: picture encoded in %.1f s after the show, "
                     "joined%s in %.1f s)\n",
                     opt_.video.c_str(), frames, poll_time(frames, opt_.fps).c_str(), w, h, opt_.fps,
                     opt_.lossless ? "lossless" : codec ? codec->name : "ffmpeg's codec",
                     video_->has_sound() ? "" : ", no sound", video_->parts(), video_->parts() == 1 ? "" : "s", size,
                     elapsed, elapsed > 0 ? length / elapsed : 0.0, video_->encode_seconds(),
                     video_->has_sound() ? " with the sound" : "", video_->join_seconds());
    }
    if (limits_.interrupted() && status == 0 && !dropped)
        std::fprintf(stderr, "capture: %s: the outputs hold frames %" PRId64 " to %" PRId64 ", what was recorded\n",
                     signal_name(interrupt_signal()), limits_.from(), limits_.from() + frames_in_range_ - 1);
    if (status == 0 && stopped_at_limit()) return limit_status;
    return status;
}

}  // namespace capture
