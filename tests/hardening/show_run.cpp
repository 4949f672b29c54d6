// Whole-program runs of the show in a child process, with what it printed, how it ended and
// the state of the screen at the end; and the folder of data files they run on.
#include "show_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "driver/demo.h"
#include "driver/engine.h"
#include "driver/show.h"
#include "kit/kit.h"
#include "platform/headless.h"
#include "platform/video.h"
#include "show_fixture.h"
#include "test_song.h"

// gcc says AddressSanitizer is on with __SANITIZE_ADDRESS__, clang (before 16) only
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define SHOW_RUN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHOW_RUN_ASAN 1
#endif
#endif

#if defined(SHOW_RUN_ASAN)
// AddressSanitizer's own count of the heap in use (its runtime has it under either compiler;
// the header that declares it comes with clang only).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace hardening {

namespace {

constexpr uid_t unprivileged_id = 65534;   // "nobody"

// State of the child process, reached from the observer and the exit handler.
int info_fd = -1;
int stop_after_scene = 7;
int polls_in_last_scene = 0;
int scene_seen = -1;
std::FILE* heap_file = nullptr;

// Bytes the program holds on the heap now. AddressSanitizer has an allocator of its own
// and counts for itself.
int64_t heap_in_use() {
#if defined(SHOW_RUN_ASAN)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);   // small blocks and mapped large ones
#endif
}

// After every poll: note the scene; a few frames into the last scene wanted, a key waits.
class poll_watch : public show_observer {
public:
    void on_poll(const song_state& /*song*/, const show_state& show) override {
        scene_seen = show.scene;
        if (heap_file) std::fprintf(heap_file, "%d %lld\n", scene_seen, static_cast<long long>(heap_in_use()));
        if (scene_seen >= stop_after_scene && stop_after_scene < 7 && ++polls_in_last_scene >= 3)
            headless::set_key_waiting_from_frame(0);
    }
};

void write_info() {
    if (info_fd < 0) return;
    dprintf(info_fd, "mode=%d frames=%d scene=%d\n", platform::video_mode(), headless::frames_presented(),
            scene_seen);
    ::close(info_fd);
    info_fd = -1;
    if (heap_file) std::fclose(heap_file);
    heap_file = nullptr;
}

int open_for_child(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

[[noreturn]] void child(const show_folder& folder, const run_options& options) {
    const int out = open_for_child(folder.root() + "/out.txt");
    const int err = open_for_child(folder.root() + "/err.txt");
    info_fd = open_for_child(folder.root() + "/info.txt");
    if (out < 0 || err < 0 || info_fd < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(120);
    if (chdir((folder.root() + "/data").c_str()) != 0) _exit(121);
    if (options.heap_log) {
        heap_file = std::fopen((folder.root() + "/heap.txt").c_str(), "w");
        if (!heap_file) _exit(123);
        // A buffer of its own, so that the log itself takes nothing from the heap it measures.
        static char buffer[1 << 16];
        std::setvbuf(heap_file, buffer, _IOFBF, sizeof buffer);
    }

    // The child starts from whatever the test process left behind.
    headless::reset();
    engine_reset();
    kit::use_wav_output((folder.root() + "/song.wav").c_str());
    stop_after_scene = options.last_scene;
    if (options.key_after_frames >= 0) headless::set_key_waiting_from_frame(options.key_after_frames);
    std::atexit(write_info);

    if (options.unprivileged && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(unprivileged_id) != 0 || setuid(unprivileged_id) != 0)
            _exit(122);
        // Changing the user makes the process undumpable, and LeakSanitizer's check at the
        // exit needs to trace it.
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    }
    char name[] = "demo";
    char* argv[] = {name, nullptr};
    poll_watch watch;
    std::exit(demo_main(1, argv, &watch));
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

xm::module fast_song(int orders, int rows) { return test_song(orders, rows, 1, 255); }

show_folder::show_folder() {
    std::filesystem::create_directory(root_ + "/data");
    chmod(root_.c_str(), 0777);
    chmod((root_ + "/data").c_str(), 0777);
    write_show_data(root_ + "/data");
    write("hmm.xm", xm::write(fast_song()));
}

void show_folder::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream f(data(name), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) std::abort();
}

void show_folder::write_text(const std::string& name, const std::string& text) const {
    write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> show_folder::read(const std::string& name) const {
    const std::string s = slurp(data(name));
    return std::vector<uint8_t>(s.begin(), s.end());
}

run_result run_show(const show_folder& folder, const run_options& options) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) child(folder, options);

    run_result r;
    if (pid < 0) return r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds_allowed);
    int wstatus = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            r.hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!r.hung && WIFEXITED(wstatus)) {
        r.exited = true;
        r.status = WEXITSTATUS(wstatus);
    } else if (!r.hung && WIFSIGNALED(wstatus)) {
        r.signal = WTERMSIG(wstatus);
    }
    r.out = slurp(folder.root() + "/out.txt");
    r.err = slurp(folder.root() + "/err.txt");
    if (options.heap_log) {
        std::istringstream heap(slurp(folder.root() + "/heap.txt"));
        heap_sample h;
        long long bytes;
        while (heap >> h.scene >> bytes) {
            h.bytes = bytes;
            r.heap.push_back(h);
        }
    }
    std::sscanf(slurp(folder.root() + "/info.txt").c_str(), "mode=%d frames=%d scene=%d", &r.final_mode,
                &r.frames, &r.last_scene);
    return r;
}

std::string run_result::describe() const {
    std::ostringstream s;
    if (hung) s << "hung";
    else if (exited) s << "status " << status;
    else s << "killed by signal " << signal;
    s << ", mode 0x" << std::hex << final_mode << std::dec << ", " << frames << " frames, scene " << last_scene
      << "\nstdout: " << out << "\nstderr: " << err;
    return s.str();
}

bool sanitizer_report(const std::string& err) {
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos;
}

}  // namespace hardening
