// `capture`: the show played offscreen on a virtual clock and recorded frame-exact, with
// the same driver code as `demo` on the headless platform and the kit's WAV-file device.
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "workers.h"
#include "driver/demo.h"
#include "driver/frame_pool.h"
#include "out_file.h"
#include "kit/kit.h"
#include "interrupt.h"
#include "io/data_folder.h"
#include "options.h"
#include "platform/headless.h"
#include "recorder.h"
#include "song_limit.h"
#include "version.h"

namespace {

// The data folder, checked before any output is touched.
bool check_data_folder(const std::string& dir, std::string& error) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(dir.c_str(), R_OK | X_OK) != 0) {
        const int reason = errno != 0 ? errno : ENOTDIR;
        error = "cannot use the data folder \"" + dir + "\": " +
                std::strerror(stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? ENOTDIR : reason);
        return false;
    }
    return true;
}

int run(const capture::options& opt) {
    std::string message;
    // A video encoder that goes away shows up as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    capture::catch_interrupts();
    // Whatever way the process ends by exit, no output is left half made.
    std::atexit(out_file::remove_all_uncommitted);
    if (!check_data_folder(opt.data_dir, message)) {
        std::fprintf(stderr, "capture: %s\n", message.c_str());
        return 1;
    }
    capture::song_limit_check limit;
    if (!limit.start(opt, message)) {
        std::fprintf(stderr, "capture: %s\n", message.c_str());
        return 1;
    }

    capture::recorder rec;
    if (!rec.open(opt, &limit, message)) {
        std::fprintf(stderr, "capture: %s\n", message.c_str());
        if (const int sig = capture::interrupt_signal()) {
            rec.remove_temporary_files();
            capture::end_by_signal(sig);
        }
        return 1;
    }
    if (chdir(opt.data_dir.c_str()) != 0) {
        std::fprintf(stderr, "capture: cannot use the data folder \"%s\": %s\n", opt.data_dir.c_str(),
                     std::strerror(errno));
        return 1;
    }

    // With a video the encoders need the processors more than the show does: two threads
    // draw the frames then, unless told.
    int threads = opt.threads > 0 ? opt.threads : workers::machine_count();
    if (opt.threads == 0 && !opt.video.empty()) threads = std::min(threads, capture::video_render_threads);
    // Never more workers than the processors beside the flow (and the thread mixing the
    // sound, when it is written): one more would only wait for a processor, and the frames
    // it holds up hold up every later delivery.
    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, std::max(1, processors - (rec.writes_sound() ? 2 : 1)));
    // More than one: whole frames drawn side by side, delivered to the recorder in order.
    std::unique_ptr<frame_pool> pool;
    if (threads > 1) {
        pool = std::make_unique<frame_pool>(threads, [&rec](int64_t n, const uint8_t* memory) {
            rec.frame_drawn(n, memory);
        });
        rec.set_deferred(true);
        rec.set_stop_drawing([&pool] { pool->stop(); });
    }

    kit::use_wav_output(rec.kit_wav().c_str());
    // No sound written: the song is followed without mixing it.
    kit::mute_wav_output(!rec.writes_sound());
    headless::reset();
    headless::set_recording(false);
    if (opt.key_at >= 0) headless::set_key_waiting_from_frame(static_cast<int>(opt.key_at + 1));
    headless::set_frame_hook([&rec] { rec.on_show(); });

    // The banner comes after the capture's own work, and only for a show that ended.
    hold_closing_banner(true);
    char name[] = "capture";
    char* show_argv[] = {name, nullptr};
    const int shown = demo_main(1, show_argv, &rec, pool.get());
    pool.reset();

    headless::set_frame_hook(nullptr);
    const int finished = rec.finish();
    if (const int sig = capture::interrupt_signal()) {
        if (sig != SIGINT || capture::interrupt_drops_video() || finished != 0) {
            rec.remove_temporary_files();
            capture::end_by_signal(sig);
        }
        // Ctrl+C: what was recorded is complete, and the capture ends as a success.
        rec.remove_temporary_files();
        return shown;
    }
    if (rec.stopped_at_limit()) {
        std::fprintf(stderr, "capture: stopped at the --max-seconds limit, %d s of show (status %d)\n", opt.max_seconds,
                     capture::limit_status);
        return shown != 0 ? shown : finished;
    }
    if (shown == 0 && finished == 0) {
        std::fputs(closing_banner(), stdout);
        std::fflush(stdout);
    }
    return shown != 0 ? shown : finished;
}

}  // namespace

int main(int argc, char** argv) {
    capture::options opt;
    if (auto status = capture::parse(argc, argv, opt)) return *status;
    if (opt.data_dir.empty()) opt.data_dir = data_folder::find();
    try {
        return run(opt);
    } catch (const std::bad_alloc&) {
        // Pictures of the largest sizes take the most memory: say so rather than abort.
        std::fprintf(stderr, "capture: not enough memory for this capture (pictures of %d x %d); try a smaller --size\n",
                     opt.canvas_w, opt.canvas_h);
        out_file::remove_all_uncommitted();
        return 1;
    }
}
