// Process handling for the video output: fork, exec with an argument vector, a close-on-exec
// pipe for the frames, and waiting for the exit status.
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

// ffmpeg reads a name with a colon as "protocol:rest"; "file:" keeps every name a file.
std::string as_file(const std::string& name) { return "file:" + name; }

// Defaults for an upload to a video site, which encodes the file again: quality well above
// what it keeps, at a speed that lets the parallel export of the whole show stay short.
const codec_info codecs[] = {
    {"h264", "libx264", 51, 16, "superfast", -1},
    {"h265", "libx265", 51, 20, "fast", -1},
    {"vp9", "libvpx-vp9", 63, 24, "5", 8},
    {"av1", "libsvtav1", 63, 26, "8", 13},
    {"ffv1", "ffv1", 0, 0, "", 0},
    {"gif", "gif", 0, 0, "", 0},
};

const char* const x264_presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                    "medium", "slow", "slower", "veryslow", "placebo"};

bool named(const codec_info* c, const char* name) { return c && std::strcmp(c->name, name) == 0; }

bool mp4_family(const std::string& ending) { return ending == "mp4" || ending == "m4v" || ending == "mov"; }

void add(std::vector<std::string>& a, std::initializer_list<std::string> more) {
    a.insert(a.end(), more.begin(), more.end());
}

}  // namespace

const codec_info* find_codec(const std::string& name) {
    for (const codec_info& c : codecs)
        if (name == c.name) return &c;
    return nullptr;
}

bool valid_preset(const codec_info& codec, const std::string& preset) {
    if (codec.preset_max < 0) {
        for (const char* p : x264_presets)
            if (preset == p) return true;
        return false;
    }
    if (preset.empty() || preset.size() > 2) return false;
    int v = 0;
    for (char c : preset) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return v <= codec.preset_max;
}

const codec_info* default_codec(const std::string& ending) {
    if (mp4_family(ending) || ending == "mkv") return find_codec("h264");
    if (ending == "webm") return find_codec("vp9");
    if (ending == "gif") return find_codec("gif");
    return nullptr;
}

bool takes_yuv420(const codec_info* codec) { return codec && !named(codec, "ffv1") && !named(codec, "gif"); }

std::vector<std::string> encode_args(const encoding& e, const std::string& out) {
    const codec_info* c = e.codec;
    // The frames' colours are BT.709 limited range, as HD players expect, and tagged so.
    // Chroma is the average of each 2 x 2 block: sited at its centre.
    const std::vector<std::string> bt709 = {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                            "-color_range", "tv", "-chroma_sample_location", "center"};
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo"};
    if (takes_yuv420(c)) {
        add(a, {"-pix_fmt", "yuv420p"});
        a.insert(a.end(), bt709.begin(), bt709.end());
    } else {
        add(a, {"-pix_fmt", "rgb24"});
    }
    add(a, {"-video_size", std::to_string(e.w) + "x" + std::to_string(e.h), "-framerate", std::to_string(e.fps),
            "-i", "pipe:0", "-an"});
    if (c) {
        const std::string crf = std::to_string(e.crf >= 0 ? e.crf : c->default_crf);
        const std::string preset = e.preset.empty() ? c->default_preset : e.preset;
        add(a, {"-c:v", c->encoder});
        if (named(c, "ffv1")) {
            // Every frame a key frame, checksummed slices, the RGB values kept as they are.
            add(a, {"-level", "3", "-g", "1", "-slices", "4", "-slicecrc", "1", "-pix_fmt", "bgr0"});
        } else if (named(c, "gif")) {
            // One palette for the whole clip, made from every frame; no dithering, so the
            // show's flat colours stay flat.
            add(a, {"-vf", "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none"});
        } else {
            add(a, {"-pix_fmt", "yuv420p"});
            a.insert(a.end(), bt709.begin(), bt709.end());
            if (named(c, "h264")) add(a, {"-preset", preset, "-crf", crf, "-profile:v", "high"});
            else if (named(c, "h265")) add(a, {"-preset", preset, "-crf", crf, "-x265-params", "log-level=error"});
            else if (named(c, "vp9")) add(a, {"-crf", crf, "-b:v", "0", "-deadline", "good", "-cpu-used", preset, "-row-mt", "1"});
            else add(a, {"-preset", preset, "-crf", crf});
        }
        if (e.key_interval > 0 && takes_yuv420(c)) add(a, {"-g", std::to_string(e.key_interval)});
        if (e.threads > 0) add(a, {"-threads", std::to_string(e.threads)});
    }
    a.push_back(as_file(out));
    return a;
}

bool sound_codec(const std::string& out, bool lossless, std::vector<std::string>& args, std::string& ending) {
    const std::string e = ending_of(out);
    if (lossless) {
        args = {"-c:a", "flac"};
        ending = "flac";
    } else if (e == "webm") {
        args = {"-c:a", "libopus", "-b:a", "256k"};
        ending = "ogg";
    } else if (mp4_family(e) || e == "mkv") {
        // The fast coder: several times quicker than the default, transparent at this rate.
        args = {"-c:a", "aac", "-aac_coder", "fast", "-b:a", "320k"};
        ending = "m4a";
    } else {
        return false;
    }
    return true;
}

std::vector<std::string> join_args(const std::string& list, const std::string& sound, const std::string& out,
                                   const codec_info* codec, const std::string& metadata) {
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y", "-nostdin",
                                  "-f", "concat", "-safe", "0", "-i", as_file(list)};
    if (!sound.empty()) add(a, {"-i", as_file(sound)});
    if (!metadata.empty()) add(a, {"-i", as_file(metadata)});
    add(a, {"-map", "0:v:0"});
    if (!sound.empty()) add(a, {"-map", "1:a:0"});
    add(a, {"-c:v", "copy"});
    const std::string ending = ending_of(out);
    if (!sound.empty() && ending_of(sound) != "wav") add(a, {"-c:a", "copy"});
    if (named(codec, "h265") && mp4_family(ending)) add(a, {"-tag:v", "hvc1"});
    if (takes_yuv420(codec))
        add(a, {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
                "-chroma_sample_location", "center"});
    if (!metadata.empty()) {
        const std::string m = sound.empty() ? "1" : "2";
        add(a, {"-map_metadata", m, "-map_chapters", m});
    }
    // The index at the front, so that playing starts before the whole file is there; no
    // edit lists, which upload guidance advises against.
    if (mp4_family(ending)) add(a, {"-movflags", "+faststart", "-use_editlist", "0"});
    a.push_back(as_file(out));
    return a;
}

std::string metadata_text(const std::string& title, const std::vector<chapter>& chapters, int64_t end_ms) {
    // Special characters of the format are escaped with a backslash.
    auto escaped = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
            out += c;
        }
        return out;
    };
    std::string text = ";FFMETADATA1\ntitle=" + escaped(title) + "\n";
    for (size_t i = 0; i < chapters.size(); ++i) {
        const int64_t end = i + 1 < chapters.size() ? chapters[i + 1].start_ms : end_ms;
        if (end <= chapters[i].start_ms) continue;
        text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(chapters[i].start_ms) +
                "\nEND=" + std::to_string(end) + "\ntitle=" + escaped(chapters[i].title) + "\n";
    }
    return text;
}

std::string concat_line(const std::string& file) {
    // Inside single quotes everything stands as it is but the quote: close, escape, reopen.
    std::string line = "file '";
    for (char c : file) {
        if (c == '\'') line += "'\\''";
        else line += c;
    }
    return line + "'\n";
}

std::string part_ending(const codec_info* codec, const std::string& final_ending) {
    if (!codec) return final_ending;
    // MP4 parts keep the frame times of codecs that reorder frames exact across a join;
    // NUT keeps the exact rate for the others.
    if (named(codec, "h264") || named(codec, "h265") || named(codec, "av1")) return "mp4";
    return "nut";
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
