// Process handling for the video output: fork, exec with an argument vector, a close-on-exec
// pipe for the frames, and waiting for the exit status.
#include "ffmpeg.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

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

std::string ending_of(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot + 1 == file.size() || dot == (slash == std::string::npos ? 0 : slash + 1))
        return "";
    std::string e = file.substr(dot + 1);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

namespace {

bool h264_container(const std::string& ending) {
    return ending == "mp4" || ending == "m4v" || ending == "mov";
}

// ffmpeg reads a name with a colon as "protocol:rest"; "file:" keeps every name a file.
std::string as_file(const std::string& name) { return "file:" + name; }

}  // namespace

std::vector<std::string> encode_args(int w, int h, int fps, const std::string& out,
                                     const std::string& final_file) {
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y",
                                  "-f", "rawvideo", "-pix_fmt", "rgb24",
                                  "-video_size", std::to_string(w) + "x" + std::to_string(h),
                                  "-framerate", std::to_string(fps), "-i", "pipe:0", "-an"};
    if (h264_container(ending_of(final_file))) {
        for (const char* s : {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"})
            a.emplace_back(s);
    }
    a.push_back(as_file(out));
    return a;
}

std::vector<std::string> mux_args(const std::string& picture, const std::string& wav,
                                  const std::string& out) {
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y", "-nostdin",
                                  "-i", as_file(picture), "-i", as_file(wav),
                                  "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"};
    const std::string ending = ending_of(out);
    if (h264_container(ending)) {
        for (const char* s : {"-c:a", "aac", "-b:a", "192k"}) a.emplace_back(s);
        if (ending != "mov") {
            a.emplace_back("-movflags");
            a.emplace_back("+faststart");
        }
    }
    a.push_back(as_file(out));
    return a;
}

child_process::~child_process() { finish(); }

bool child_process::start(const std::string& program, const std::vector<std::string>& args,
                          bool with_pipe, std::string& error) {
    int fds[2] = {-1, -1};
    if (with_pipe && pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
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
        if (with_pipe) {
            close(fds[0]);
            close(fds[1]);
        }
        return false;
    }
    if (pid == 0) {
        // The child: frames on standard input, nothing of its own on our standard output.
        if (with_pipe) dup2(fds[0], STDIN_FILENO);
        dup2(STDERR_FILENO, STDOUT_FILENO);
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
    if (with_pipe) {
        close(fds[0]);
        pipe_fd_ = fds[1];
    }
    return true;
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

int child_process::finish() {
    if (pipe_fd_ >= 0) close(pipe_fd_);
    pipe_fd_ = -1;
    if (pid_ < 0) return -1;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    if (r < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int run_and_wait(const std::string& program, const std::vector<std::string>& args,
                 std::string& error) {
    child_process p;
    if (!p.start(program, args, false, error)) return -1;
    return p.finish();
}

}  // namespace capture
