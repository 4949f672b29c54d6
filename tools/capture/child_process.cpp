// Process handling for the video output: fork, exec with an argument vector, a close-on-exec
// pipe for the frames, and waiting for the exit status within the caller's rules.
#include "child_process_common.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace capture {

// Runs a child process on POSIX systems. start() forks and execs with optional pipes, write()
// feeds the child's standard input, and stop() ends its whole process group. read_some() and
// ended() are short steps that return soon even when nothing has happened, so the shared loops in
// read_output() and finish() can check their rules in between. The process id and both pipe ends
// are shared state, where a negative value means there is none.
std::string find_in_path(const std::string& program, const char* path_list) {
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : "";
    // An empty entry stands for the current folder.
    return search_path(program, path_list, {':', '/', ".", false},
                       [](const std::string& candidate) { return access(candidate.c_str(), X_OK) == 0; });
}

std::string ffmpeg_missing(const std::string& option, const std::string& otherwise) {
    return option + " needs ffmpeg, which is not installed (no \"ffmpeg\" on PATH); "
           "install it (Debian: apt-get install ffmpeg)" + otherwise;
}

bool child_process::start(const std::string& program, const std::vector<std::string>& args,
                          bool with_pipe, std::string& error, bool keep_output, const std::string& log) {
    int fds[2] = {-1, -1};
    int outs[2] = {-1, -1};
    // Close-on-exec leaves the child only the copies made by dup2. If it kept the write end of its
    // own input pipe, it would never see the end of its input.
    if ((with_pipe && pipe2(fds, O_CLOEXEC) != 0) || (keep_output && pipe2(outs, O_CLOEXEC) != 0)) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        for (int fd : {fds[0], fds[1], outs[0], outs[1]})
            if (fd >= 0) close(fd);
        return false;
    }
    int log_fd = -1;
    if (!log.empty()) {
        log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log_fd < 0) {
            error = "cannot write \"" + log + "\": " + std::strerror(errno);
            for (int fd : {fds[0], fds[1], outs[0], outs[1]})
                if (fd >= 0) close(fd);
            return false;
        }
    }
    std::vector<std::string> all;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, which must therefore not change or go away
    // before execv.
    for (std::string& s : all) argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start ") + program + ": " + std::strerror(errno);
        for (int fd : {fds[0], fds[1], outs[0], outs[1], log_fd})
            if (fd >= 0) close(fd);
        return false;
    }
    if (pid == 0) {
        // The child: frames on standard input (else nothing), nothing of its own on our
        // standard output. It leaves the terminal's process group, so that Ctrl+C reaches
        // the capture alone, which then finishes or stops its encoders itself.
        setpgid(0, 0);
        if (with_pipe) {
            dup2(fds[0], STDIN_FILENO);
        } else {
            const int nothing = open("/dev/null", O_RDONLY);
            if (nothing >= 0) dup2(nothing, STDIN_FILENO);
        }
        // Without a kept output, the child's standard output joins its error output, in the log or
        // on our standard error.
        const int says = log_fd >= 0 ? log_fd : STDERR_FILENO;
        dup2(keep_output ? outs[1] : says, STDOUT_FILENO);
        if (log_fd >= 0) dup2(log_fd, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        const char* reason = std::strerror(errno);
        const char* parts[] = {"capture: cannot run ", program.c_str(), ": ", reason, "\n"};
        for (const char* p : parts) {
            ssize_t ignored = ::write(STDERR_FILENO, p, std::strlen(p));
            (void)ignored;
        }
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent. start() has already returned true there, so the failure shows up as
        // exit status 127.
        _exit(127);
    }
    pid_ = pid;
    timed_out_ = given_up_ = false;
    if (log_fd >= 0) close(log_fd);
    if (with_pipe) {
        close(fds[0]);
        pipe_fd_ = fds[1];
    }
    if (keep_output) {
        // While the parent held this write end, reading would never reach the end of the output.
        close(outs[1]);
        output_fd_ = outs[0];
    }
    return true;
}

// Gives the number of bytes read, 0 when nothing came within look_ms or a signal interrupted, and
// -1 at the end of the output or on an error.
long child_process::read_some(char* buffer, size_t size) {
    pollfd p{output_fd_, POLLIN, 0};
    const int ready = poll(&p, 1, look_ms);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    const ssize_t n = ::read(output_fd_, buffer, size);
    if (n < 0 && errno == EINTR) return 0;
    return n > 0 ? static_cast<long>(n) : -1;
}

bool child_process::write(const uint8_t* data, size_t size) {
    if (pipe_fd_ < 0) {
        errno = EPIPE;
        return false;
    }
    while (size > 0) {
        // A pipe may take only part of the data: if 65536 of 100000 bytes go through, the loop
        // continues with the remaining 34464.
        const ssize_t n = ::write(pipe_fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Marking the end as closed makes a second call harmless; the old number could by then belong to
// another open file.
void close_end(int& end) {
    if (end >= 0) close(end);
    end = -1;
}

bool child_process::ended(int& status) {
    int raw = 0;
    pid_t r = 0;
    do {
        r = waitpid(pid_, &raw, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) {
        // The short sleep keeps the loop in finish() from spinning while the child runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
    }
    // The child has been reaped and its id may be reused, so it is forgotten before stop() could
    // signal it.
    pid_ = -1;
    status = r < 0 || !WIFEXITED(raw) ? -1 : WEXITSTATUS(raw);
    return true;
}

// Without a child this only closes the pipes and returns -1, so it may follow finish() or an
// earlier stop().
int child_process::stop() {
    close_pipes();
    if (pid_ < 0) return -1;
    // The child leads a process group of its own: whatever it started ends with it.
    auto signal_all = [this](int sig) {
        // A negative id addresses the process group. If that fails, as it can before the child has
        // run setpgid, the child alone is signalled.
        if (kill(-pid_, sig) != 0) kill(pid_, sig);
    };
    signal_all(SIGTERM);
    // A child that does not end on SIGTERM within a second is killed.
    const auto until = wait_clock::now() + std::chrono::seconds(1);
    int status = 0;
    pid_t r = 0;
    for (;;) {
        r = waitpid(pid_, &status, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r != 0) break;
        if (wait_clock::now() >= until) {
            signal_all(SIGKILL);
            do {
                // SIGKILL cannot be caught or ignored, so this wait may block.
                r = waitpid(pid_, &status, 0);
            } while (r < 0 && errno == EINTR);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    if (r < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace capture
