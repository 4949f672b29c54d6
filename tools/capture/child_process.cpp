// Process handling for the video output: fork, exec with an argument vector, a close-on-exec
// pipe for the frames, and waiting for the exit status within the caller's rules.
#include "ffmpeg.h"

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

std::string find_in_path(const std::string& program, const char* path_list) {
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : "";
    if (!path_list) return "";
    std::string list = path_list;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // An empty entry stands for the current folder.
        const std::string dir = end > start ? list.substr(start, end - start) : std::string(".");
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

std::string ffmpeg_missing(const std::string& option, const std::string& otherwise) {
    return option + " needs ffmpeg, which is not installed (no \"ffmpeg\" on PATH); "
           "install it (Debian: apt-get install ffmpeg)" + otherwise;
}

child_process::~child_process() { stop(); }

namespace {

using wait_clock = std::chrono::steady_clock;

// Milliseconds left before the rules' bound, -1 for none.
struct deadline {
    explicit deadline(const wait_rules& r)
        : bounded(r.timeout_ms >= 0), at(wait_clock::now() + std::chrono::milliseconds(r.timeout_ms < 0 ? 0 : r.timeout_ms)) {}
    bool passed() const { return bounded && wait_clock::now() >= at; }
    bool bounded;
    wait_clock::time_point at;
};

// How often a wait looks at the rules.
constexpr int look_ms = 50;

}  // namespace

bool child_process::start(const std::string& program, const std::vector<std::string>& args,
                          bool with_pipe, std::string& error, bool keep_output, const std::string& log) {
    int fds[2] = {-1, -1};
    int outs[2] = {-1, -1};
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
        close(outs[1]);
        output_fd_ = outs[0];
    }
    return true;
}

std::string child_process::read_output(const wait_rules& rules) {
    std::string text;
    if (output_fd_ < 0) return text;
    const deadline until(rules);
    char buffer[4096];
    for (;;) {
        if (until.passed()) timed_out_ = true;
        else if (rules.give_up && rules.give_up()) given_up_ = true;
        if (timed_out_ || given_up_) {
            stop();
            break;
        }
        pollfd p{output_fd_, POLLIN, 0};
        const int ready = poll(&p, 1, look_ms);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = ::read(output_fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    if (output_fd_ >= 0) close(output_fd_);
    output_fd_ = -1;
    return text;
}

bool child_process::write(const uint8_t* data, size_t size) {
    if (pipe_fd_ < 0) {
        errno = EPIPE;
        return false;
    }
    while (size > 0) {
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

int child_process::finish(const wait_rules& rules) {
    if (pipe_fd_ >= 0) close(pipe_fd_);
    pipe_fd_ = -1;
    if (output_fd_ >= 0) close(output_fd_);
    output_fd_ = -1;
    if (pid_ < 0) return -1;
    const deadline until(rules);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r != 0) {
            pid_ = -1;
            if (r < 0 || !WIFEXITED(status)) return -1;
            return WEXITSTATUS(status);
        }
        if (until.passed()) timed_out_ = true;
        else if (rules.give_up && rules.give_up()) given_up_ = true;
        if (timed_out_ || given_up_) {
            stop();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(timed_out_ ? 0 : 5));
    }
}

int child_process::stop() {
    if (pipe_fd_ >= 0) close(pipe_fd_);
    pipe_fd_ = -1;
    if (output_fd_ >= 0) close(output_fd_);
    output_fd_ = -1;
    if (pid_ < 0) return -1;
    // The child leads a process group of its own: whatever it started ends with it.
    auto signal_all = [this](int sig) {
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

int run_and_wait(const std::string& program, const std::vector<std::string>& args,
                 std::string& error, std::string* output, const wait_rules& rules, const std::string& log) {
    child_process p;
    if (!p.start(program, args, false, error, output != nullptr, log)) return -1;
    if (output) *output = p.read_output(rules);
    const int status = p.timed_out() || p.given_up() ? -1 : p.finish(rules);
    if (p.timed_out())
        error = program + " did not answer within " + std::to_string((rules.timeout_ms + 999) / 1000) + " s and was stopped";
    else if (p.given_up())
        error = program + " was stopped";
    return status;
}

int run_and_wait(const std::string& program, const std::vector<std::string>& args,
                 std::string& error) {
    return run_and_wait(program, args, error, nullptr);
}

}  // namespace capture
