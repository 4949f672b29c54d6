// How a capture ends when the show would not: the song followed in play order before the
// show (its scene changes as the capture then records them), the limit for a song that
// never ends, and Ctrl+C or SIGTERM in the middle of a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "driver/play_order.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool have_ffmpeg() {
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

size_t lines_of(const std::string& path) {
    const std::string text = read_text(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// How a run ended: its exit status or the signal that ended it, and its standard error.
struct run {
    bool exited = false;
    int status = -1;
    int signal = 0;
    std::string err;
    bool hung = false;
};

class CaptureStop : public testing::Test {
protected:
    void SetUp() override { fs::create_directory(temp()); }

    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    // The folder the capture makes its temporary files in (TMPDIR).
    std::string temp() const { return dir_ + "/tmp"; }

    // Runs `program` with standard error on a pipe. With `sig`, the signal is sent once a
    // progress line ("...%...") has come; the run is killed and marked hung if it has not
    // ended within five minutes.
    run start(const std::string& program, std::vector<std::string> args, int sig = 0, const std::string& out = "") {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int nothing = open("/dev/null", O_RDWR);
            dup2(nothing, 0);
            dup2(out.empty() ? nothing : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(fds[1], 2);
            close(fds[0]);
            setenv("TMPDIR", temp().c_str(), 1);
            execv(program.c_str(), argv.data());
            _exit(126);
        }
        close(fds[1]);
        run r;
        bool sent = sig == 0;
        const auto deadline = clock_type::now() + std::chrono::minutes(5);
        char buffer[4096];
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count());
            if (left <= 0) {
                r.hung = true;
                kill(pid, SIGKILL);
                break;
            }
            if (poll(&p, 1, left) <= 0) continue;
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            r.err.append(buffer, static_cast<size_t>(n));
            if (!sent && r.err.find('%') != std::string::npos) {
                kill(pid, sig);
                sent = true;
            }
        }
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        r.exited = WIFEXITED(status);
        r.status = r.exited ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return r;
    }
    run capture(const std::vector<std::string>& args, int sig = 0) { return start(CAPTURE_PROGRAM, args, sig); }

    // A copy of the project's data whose song has 14 orders: it plays positions 0 to 13 and
    // starts over, so scene 4 (which ends at position 14) never ends.
    std::string looping_data() {
        const std::string to = at("looping");
        fs::copy(PROJECT_DATA, to);
        std::string song = read_text(to + "/hmm.xm");
        song[64] = 14;
        song[65] = 0;
        std::ofstream(to + "/hmm.xm", std::ios::binary) << song;
        return to;
    }

    // The processes still running whose command line names the test's folder (ffmpeg
    // children left behind).
    std::vector<std::string> left_behind() const {
        std::vector<std::string> found;
        for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
            const std::string cmd = read_text(e.path().string() + "/cmdline");
            if (contains(cmd, dir_) && !contains(cmd, "capture_stop_tests")) found.push_back(cmd);
        }
        return found;
    }

    temp_folder folder_{"capture-stop"};
    const std::string dir_ = folder_.dir();
};

// The scene changes that the capture records are those the song's play order gives
// (project data and the fast test song), and the project's data warns of nothing.
TEST_F(CaptureStop, ScenesComeWhereThePlayOrderPutsThem) {
    const std::string show = at("show");
    fs::create_directory(show);
    ASSERT_EQ(start(MAKE_TEST_SHOW, {show}).status, 0);
    for (const std::string& data : {std::string(PROJECT_DATA), show}) {
        SCOPED_TRACE(data);
        const run done = capture({"--data", data, "--scenes", at("scenes")});
        ASSERT_EQ(done.status, 0) << done.err;
        for (const char* name : {".raw:", ".pal:", ".s3d:", ".xm:", "warning"})
            EXPECT_FALSE(contains(done.err, name)) << done.err;

        const std::string song = read_text(data + "/hmm.xm");
        const play_order order = play_order_of({reinterpret_cast<const uint8_t*>(song.data()), song.size()},
                                               song_followed_seconds);
        ASSERT_TRUE(order.ends);
        std::istringstream in(read_text(at("scenes")));
        long k = 0, last = -1;
        int scene = 0, seen = 0;
        while (in >> k >> scene) {
            if (scene != seen) {
                ASSERT_EQ(scene, seen + 1);
                EXPECT_EQ(k, order.scenes[scene].first_poll) << "scene " << scene;
                if (seen > 0) {
                    EXPECT_EQ(last, order.scenes[seen].last_poll) << "scene " << seen;
                }
                seen = scene;
            }
            last = k;
        }
        EXPECT_EQ(seen, 7);
        EXPECT_EQ(last + 1, order.polls);
    }
}

TEST_F(CaptureStop, SongThatNeverEndsStopsAtTheLimitAndSaysWhy) {
    const run done = start(CAPTURE_PROGRAM, {"--data", looping_data(), "--max-seconds", "3", "--polls", at("polls"),
                                             "--wav", at("sound.wav")},
                           0, at("stdout"));
    ASSERT_TRUE(done.exited);
    // A status of its own, and no closing banner: the show did not end.
    EXPECT_EQ(done.status, 3) << done.err;
    EXPECT_FALSE(contains(read_text(at("stdout")), "The show has ended")) << read_text(at("stdout"));
    EXPECT_TRUE(contains(done.err, "capture: warning: the song never reaches position 14 (it plays positions 0 to 13, "
                                   "then goes back to position 0), so scene 4 plays on for ever; the capture stops "
                                   "after 0:03.00 of show (--max-seconds 3)\n"))
        << done.err;
    EXPECT_TRUE(contains(done.err, "capture: stopped at the --max-seconds limit, 3 s of show (status 3)\n")) << done.err;
    // The status is the one --help names.
    const run help = start(CAPTURE_PROGRAM, {"--help"}, 0, at("help"));
    EXPECT_TRUE(contains(read_text(at("help")), "3 when the --max-seconds limit stopped the show")) << read_text(at("help"));
    EXPECT_EQ(lines_of(at("polls")), 3u * 70);
    // The sound of those frames only, though the kit wrote the WAV file itself.
    EXPECT_EQ(fs::file_size(at("sound.wav")), 44 + 3u * 70 * 630 * 4);

    // A limit the show stays within changes nothing and says nothing.
    const run whole = capture({"--data", PROJECT_DATA, "--max-seconds", "200", "--to-frame", "99", "--polls",
                               at("polls")});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_FALSE(contains(whole.err, "warning")) << whole.err;
    EXPECT_FALSE(contains(whole.err, "limit")) << whole.err;
    EXPECT_EQ(lines_of(at("polls")), 100u);
}

// Ctrl+C, SIGTERM and SIGHUP in the middle of the run, with and without a video: the
// capture removes its temporary files and says so, and leaves no encoder running. Ctrl+C
// finishes the outputs, the video included, with what was recorded and ends with status 0;
// SIGTERM and SIGHUP remove the unfinished video and end the capture by the signal. The
// other outputs hold what was recorded.
TEST_F(CaptureStop, InterruptedCaptureCleansUpAndEndsByTheSignal) {
    struct row {
        int sig;
        bool video;
    };
    for (const row& r : {row{SIGINT, false}, row{SIGTERM, false}, row{SIGHUP, false}, row{SIGINT, true},
                         row{SIGTERM, true}, row{SIGHUP, true}}) {
        const char* const sig_name = r.sig == SIGINT ? "SIGINT" : r.sig == SIGTERM ? "SIGTERM" : "SIGHUP";
        const std::string name = std::string(sig_name) + (r.video ? " with video" : "");
        SCOPED_TRACE(name);
        if (r.video && !have_ffmpeg()) {
            std::printf("skipped (no ffmpeg): %s\n", name.c_str());
            continue;
        }
        fs::remove(at("clip.mp4"));
        // The sound of a range goes through a temporary file, as the video's frames do.
        std::vector<std::string> args = {"--data", PROJECT_DATA, "--polls", at("polls"), "--wav", at("sound.wav"),
                                         "--from-frame", "5"};
        // A small picture, so that finishing the video stays quick on a slow machine.
        if (r.video) args.insert(args.end(), {"--video", at("clip.mp4"), "--scale", "1"});
        const run done = capture(args, r.sig);
        ASSERT_FALSE(done.hung) << done.err;
        if (r.sig == SIGINT) {
            EXPECT_TRUE(done.exited) << done.err;
            EXPECT_EQ(done.status, 0) << done.err;
        } else {
            EXPECT_EQ(done.signal, r.sig) << done.err;
        }
        EXPECT_TRUE(contains(done.err, std::string("capture: ") + sig_name + ": removed the temporary files in \"" +
                                           temp() + "/capture-"))
            << done.err;
        EXPECT_TRUE(fs::is_empty(temp())) << "temporary files left in " << temp();
        EXPECT_TRUE(left_behind().empty()) << left_behind().front();
        for (const fs::directory_entry& e : fs::directory_iterator(dir_))
            EXPECT_FALSE(contains(e.path().filename().string(), ".tmp")) << "left: " << e.path();

        // The sound of the frames written, no more and no less.
        const size_t polls = lines_of(at("polls"));
        EXPECT_GT(polls, 0u);
        EXPECT_EQ(fs::file_size(at("sound.wav")), 44 + polls * 630 * 4);
        // Without a video the signal comes at a tenth of the show; with one, at a tenth of
        // the encoding, which may be after the show has played.
        if (!r.video) {
            EXPECT_TRUE(contains(done.err, "the show stops at frame " + std::to_string(polls + 4) + " (")) << done.err;
            continue;
        }
        if (r.sig != SIGINT) {
            EXPECT_FALSE(fs::exists(at("clip.mp4")));
            EXPECT_TRUE(contains(done.err, "the unfinished video \"" + at("clip.mp4") + "\" is removed")) << done.err;
        } else {
            ASSERT_TRUE(fs::exists(at("clip.mp4"))) << done.err;
            const run probed = start("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                          "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                                          at("clip.mp4")},
                                     0, at("frames.csv"));
            EXPECT_EQ(probed.status, 0) << probed.err;
            // One video frame for each poll written.
            EXPECT_EQ(read_text(at("frames.csv")), std::to_string(polls) + "\n");
        }
    }
}

}  // namespace
