// Work run apart in a forked child; the notes live in a shared anonymous mapping.
#include "platform/apart.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

apart_result run_apart(const std::function<void(apart_notes)>& work, int seconds_allowed) {
    apart_result result;
    constexpr size_t bytes = sizeof(int64_t) * apart_note_count;
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return result;
    auto* notes = static_cast<volatile int64_t*>(shared);
    for (int i = 0; i < apart_note_count; ++i) notes[i] = 0;
    const pid_t child = fork();
    if (child < 0) {
        munmap(shared, bytes);
        return result;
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
    result.ran = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_allowed);
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child) break;
        if (got < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!result.timed_out) {
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) result.status = WEXITSTATUS(status);
        else result.finished = true;
    }
    for (int i = 0; i < apart_note_count; ++i) result.notes[i] = notes[i];
    munmap(shared, bytes);
    return result;
}

}  // namespace platform
