// Work run apart in a forked child; the notes live in a shared anonymous mapping.
#include "platform/apart.h"

#include <dirent.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

namespace {

// The sanitizers' allocator is not safe to use in a child forked while another thread may
// hold its lock (glibc's is: fork takes its locks first); in a sanitizer build the work is
// run apart only from a process of one thread.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool allocator_survives_fork = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool allocator_survives_fork = false;
#else
constexpr bool allocator_survives_fork = true;
#endif
#else
constexpr bool allocator_survives_fork = true;
#endif

bool one_thread() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    int count = 0;
    while (const dirent* e = readdir(tasks))
        if (e->d_name[0] != '.') ++count;
    closedir(tasks);
    return count == 1;
}

}  // namespace

class apart_child {
public:
    apart_child(pid_t pid, volatile int64_t* notes) : pid_(pid), notes_(notes) {}
    ~apart_child() {
        if (!reaped_) {
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        }
        munmap(const_cast<int64_t*>(notes_), notes_bytes);
    }
    apart_child(const apart_child&) = delete;
    apart_child& operator=(const apart_child&) = delete;

    apart_result wait(int seconds_allowed, const apart_watch& watch) {
        apart_result result;
        result.ran = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_allowed);
        int status = 0;
        bool ended = false;   // killed here: the status is not the work's own
        for (;;) {
            const pid_t got = waitpid(pid_, &status, WNOHANG);
            if (got == pid_) break;
            if (got < 0 && errno != EINTR) break;
            if (watch) {
                copy_notes(result);
                if (!watch(result.notes)) result.stopped = ended = true;
            }
            if (!ended && std::chrono::steady_clock::now() >= deadline) result.timed_out = ended = true;
            if (ended) {
                kill(pid_, SIGKILL);
                while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        reaped_ = true;
        if (!ended) {
            if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
            else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) result.status = WEXITSTATUS(status);
            else result.finished = true;
        }
        copy_notes(result);
        return result;
    }

    static constexpr size_t notes_bytes = sizeof(int64_t) * apart_note_count;

private:
    void copy_notes(apart_result& result) const {
        for (int i = 0; i < apart_note_count; ++i) result.notes[i] = notes_[i];
    }

    pid_t pid_;
    volatile int64_t* notes_;
    bool reaped_ = false;
};

void apart_child_end::operator()(apart_child* child) const { delete child; }

apart_child_ptr start_apart(const std::function<void(apart_notes)>& work) {
    if (!allocator_survives_fork && !one_thread()) return nullptr;
    void* shared = mmap(nullptr, apart_child::notes_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return nullptr;
    auto* notes = static_cast<volatile int64_t*>(shared);
    for (int i = 0; i < apart_note_count; ++i) notes[i] = 0;
    const pid_t child = fork();
    if (child < 0) {
        munmap(shared, apart_child::notes_bytes);
        return nullptr;
    }
    if (child == 0) {
        // The child's faults end it plainly: no report of the program's own, no terminal
        // restored under the program's feet.
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            signal(s, SIG_DFL);
        const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        work(notes);
        _exit(0);
    }
    return apart_child_ptr(new apart_child(child, notes));
}

apart_result finish_apart(apart_child_ptr child, int seconds_allowed, const apart_watch& watch) {
    if (!child) return {};
    return child->wait(seconds_allowed, watch);
}

}  // namespace platform
