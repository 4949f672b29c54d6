// How a capture treats the files it writes: a run that fails leaves every output as it was,
// links are written through and devices directly, two runs to one name leave one whole
// file, a full disk or temporary folder is an error named before anything is spoiled, and
// the encoder is never waited for without a bound.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

using program_run::read_text;
using program_run::write_text;
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool have_ffmpeg() {
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

struct result {
    int status = -1;     // exit status; -1: ended by a signal
    int signal = 0;
    std::string out, err;
    double seconds = 0;
};

// How a program is run: its environment, a signal sent after a while, standard error on a
// pseudo-terminal of a given width.
struct run_setup {
    std::vector<std::pair<std::string, std::string>> env;
    int signal = 0;
    int signal_after_ms = 0;
    // When given, the signal is sent once this says so of the output so far (and again
    // `repeat` ms later when `twice`).
    std::function<bool(const std::string&)> signal_when;
    bool twice = false;
    int columns = 0;            // > 0: standard output and error on a terminal this wide
    int narrow_to = 0;          // > 0: the terminal becomes this wide once `narrow_after` is seen
    std::string narrow_after;
    int limit_seconds = 120;
};

class CaptureOutput : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(temp()); }
    // The small file systems go before the folder that holds them.
    void TearDown() override {
        for (const std::string& m : mounts_) std::system(("umount '" + m + "' 2>/dev/null").c_str());
    }

    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    std::string temp() const { return dir_ + "/tmp"; }

    // A small file system of its own (as root); "" where none can be made.
    std::string small_disk(const std::string& name, const std::string& size) {
        const std::string where = at(name);
        fs::create_directories(where);
        if (geteuid() != 0 ||
            std::system(("mount -t tmpfs -o size=" + size + " tmpfs '" + where + "' 2>/dev/null").c_str()) != 0)
            return "";
        mounts_.push_back(where);
        return where;
    }

    result run(const std::string& program, std::vector<std::string> args, const run_setup& how = {}) {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        int err_pipe[2] = {-1, -1}, master = -1;
        pid_t pid = -1;
        if (how.columns > 0) {
            winsize size{};
            size.ws_col = static_cast<unsigned short>(how.columns);
            size.ws_row = 30;
            pid = forkpty(&master, nullptr, nullptr, &size);
        } else {
            EXPECT_EQ(pipe(err_pipe), 0);
            pid = fork();
        }
        if (pid == 0) {
            const int nothing = open("/dev/null", O_RDWR);
            dup2(nothing, 0);
            if (how.columns == 0) {
                const int out = open((dir_ + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(out, 1);
                dup2(err_pipe[1], 2);
                close(err_pipe[0]);
            }
            setenv("TMPDIR", temp().c_str(), 1);
            for (const auto& [name, value] : how.env) setenv(name.c_str(), value.c_str(), 1);
            execv(program.c_str(), argv.data());
            _exit(126);
        }
        const int fd = how.columns > 0 ? master : err_pipe[0];
        if (how.columns == 0) close(err_pipe[1]);
        result r;
        const auto started = clock_type::now();
        const auto deadline = started + std::chrono::seconds(how.limit_seconds);
        bool sent = how.signal == 0, narrowed = how.narrow_to == 0;
        char buffer[4096];
        for (;;) {
            const bool due = how.signal_when ? how.signal_when(r.err)
                                             : clock_type::now() - started >= std::chrono::milliseconds(how.signal_after_ms);
            if (!sent && due) {
                kill(pid, how.signal);
                if (how.twice) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    kill(pid, how.signal);
                }
                sent = true;
            }
            if (clock_type::now() > deadline) {
                kill(pid, SIGKILL);
                ADD_FAILURE() << "the run did not end within " << how.limit_seconds << " s";
                break;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;   // a pseudo-terminal says EIO once the child has gone
            r.err.append(buffer, static_cast<size_t>(n));
            if (!narrowed && contains(r.err, how.narrow_after)) {
                winsize size{};
                size.ws_col = static_cast<unsigned short>(how.narrow_to);
                size.ws_row = 30;
                ioctl(master, TIOCSWINSZ, &size);
                marks_.push_back(r.err.size());
                narrowed = true;
            }
        }
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        r.seconds = std::chrono::duration<double>(clock_type::now() - started).count();
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        if (how.columns == 0) r.out = read_text(dir_ + "/.stdout");
        return r;
    }
    result capture(const std::vector<std::string>& args, const run_setup& how = {}) {
        return run(CAPTURE_PROGRAM, args, how);
    }
    result probe(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-v", "error"};
        all.insert(all.end(), args.begin(), args.end());
        run_setup how;
        const result r = run("/usr/bin/ffprobe", all, how);
        return r;
    }

    // The names in `folder` that are temporary files of an output (hidden, ".tmp").
    std::vector<std::string> temporaries(const std::string& folder) const {
        std::vector<std::string> found;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            if (contains(e.path().filename().string(), ".tmp")) found.push_back(e.path().string());
        return found;
    }

    // A folder holding a program named ffmpeg that runs `script` (sh).
    std::string fake_ffmpeg(const std::string& script) {
        const std::string bin = at("bin");
        fs::create_directories(bin);
        write_text(bin + "/ffmpeg", "#!/bin/sh\n" + script + "\n");
        fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
        return bin + ":" + std::getenv("PATH");
    }

    temp_folder folder_{"capture-out"};
    const std::string dir_ = folder_.dir();
    std::vector<std::string> mounts_;
    std::vector<size_t> marks_;   // where in the output the terminal was narrowed
};

const std::string one_second[] = {"--data", PROJECT_DATA, "--to-frame", "69"};
std::vector<std::string> short_run(std::vector<std::string> more) {
    std::vector<std::string> args(std::begin(one_second), std::end(one_second));
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A run that fails, at the start or in the middle, leaves the outputs of the last run as
// they were, and no temporary file; one that succeeds replaces them, keeping their mode.
TEST_F(CaptureOutput, FailedRunKeepsTheLastOutputs) {
    for (const char* name : {"keep.mp4", "keep.wav", "keep.txt", "keep.mp3"}) write_text(at(name), "the last export");
    struct bad_run {
        std::vector<std::string> args;
        std::string said;
    };
    const bad_run runs[] = {
        {{"--data", at("nonexistent"), "--video", at("keep.mp4")}, "cannot use the data folder"},
        {{"--data", at("nonexistent"), "--wav", at("keep.wav")}, "cannot use the data folder"},
        {{"--data", at("nonexistent"), "--polls", at("keep.txt"), "--png", at("frames")}, "cannot use the data folder"},
        {short_run({"--video", at("keep.mp3")}), "a sound format"},
        // The show draws its first frame after a second.
        {{"--data", PROJECT_DATA, "--to-frame", "699", "--polls", at("keep.txt"), "--wav", at("keep.wav"), "--frames",
          "/dev/full"},
         "cannot write \"/dev/full\": No space left on device"},
        {short_run({"--polls", at("keep.txt"), "--no-clobber"}), "\"" + at("keep.txt") + "\" exists; --no-clobber keeps it"},
        {short_run({"--wav", at("keep.wav"), "-n"}), "exists; --no-clobber keeps it"},
        {short_run({"--polls", at("keep.txt"), "--scenes", at("keep.txt")}), "--polls and --scenes name the same file"},
        {short_run({"--polls", at("frames")}), "it is a folder"},
    };
    fs::create_directory(at("frames"));
    for (const bad_run& r : runs) {
        std::string line;
        for (const std::string& a : r.args) line += a + " ";
        SCOPED_TRACE(line);
        if (contains(line, ".mp") && !have_ffmpeg()) continue;
        const result done = capture(r.args);
        EXPECT_EQ(done.status, 1) << done.err;
        EXPECT_TRUE(contains(done.err, r.said)) << done.err;
        for (const char* name : {"keep.mp4", "keep.wav", "keep.txt", "keep.mp3"})
            EXPECT_TRUE(read_text(at(name)) == "the last export") << name << " was replaced";
        EXPECT_TRUE(fs::is_empty(at("frames")));
        EXPECT_TRUE(temporaries(dir_).empty()) << temporaries(dir_).front();
        EXPECT_TRUE(fs::is_empty(temp()));
    }

    fs::permissions(at("keep.txt"), fs::perms::owner_read | fs::perms::owner_write);
    const result done = capture(short_run({"--polls", at("keep.txt")}));
    ASSERT_EQ(done.status, 0) << done.err;
    const std::string polls = read_text(at("keep.txt"));
    EXPECT_EQ(std::count(polls.begin(), polls.end(), '\n'), 70);
    EXPECT_EQ(fs::status(at("keep.txt")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A link given as the output keeps being a link and its target gets the file; a device or
// FIFO is written as it stands and stays what it is; a full device is an error.
TEST_F(CaptureOutput, LinksAreWrittenThroughAndDevicesDirectly) {
    fs::create_directory(at("real"));
    write_text(at("real/polls.txt"), "old");
    fs::create_symlink("real/polls.txt", at("link.txt"));
    fs::create_symlink(at("real/new.wav"), at("dangling.wav"));
    const result done = capture(short_run({"--polls", at("link.txt"), "--wav", at("dangling.wav")}));
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
    EXPECT_TRUE(fs::is_symlink(at("dangling.wav")));
    const std::string polls = read_text(at("real/polls.txt"));
    EXPECT_EQ(std::count(polls.begin(), polls.end(), '\n'), 70);
    EXPECT_EQ(fs::file_size(at("real/new.wav")), 44u + 70 * 630 * 4);
    EXPECT_TRUE(temporaries(at("real")).empty());

    // A FIFO: the polls reach its reader, and it stays a FIFO; a WAV file to a FIFO says
    // it is a stream of unknown length.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
    for (const char* what : {"--polls", "--wav"}) {
        SCOPED_TRACE(what);
        std::string read_back;
        std::thread reader([&] { read_back = read_text(at("pipe")); });
        const result piped = capture(short_run({what, at("pipe")}));
        reader.join();
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(fs::is_fifo(at("pipe")));
        if (std::string(what) == "--polls") {
            EXPECT_EQ(read_back, polls);
        } else {
            ASSERT_EQ(read_back.size(), 44u + 70 * 630 * 4);
            EXPECT_EQ(read_back.substr(40, 4), std::string("\xdb\xff\xff\xff", 4));
        }
    }

    // Standard error, a pipe here, through its link.
    const result to_pipe = capture(short_run({"--polls", "/dev/stderr"}));
    ASSERT_EQ(to_pipe.status, 0) << to_pipe.err;
    // Every line a whole one, between the progress lines.
    std::istringstream said(to_pipe.err);
    std::string lines;
    for (std::string line; std::getline(said, line);)
        if (line.rfind("capture:", 0) != 0) lines += line + "\n";
    EXPECT_EQ(lines, polls);

    for (const char* what : {"--polls", "--wav", "--scenes"}) {
        SCOPED_TRACE(what);
        const result full = capture({"--data", PROJECT_DATA, "--to-frame", "699", what, "/dev/full"});
        EXPECT_EQ(full.status, 1);
        EXPECT_TRUE(contains(full.err, "cannot write \"/dev/full\": No space left on device")) << full.err;
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

// PNG frames: into a folder with frames only with --force; on a full disk every frame
// written is whole and the message names the frame.
TEST_F(CaptureOutput, PngFramesAreWholeAndOldFramesAreNotOverwrittenUnasked) {
    fs::create_directory(at("png"));
    write_text(at("png/frame-000000.png"), "an old frame");
    const result refused = capture(short_run({"--png", at("png"), "--scale", "1"}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "the folder \"" + at("png") + "\" holds frames already (frame-000000.png); "
                                      "give --force to write over them"))
        << refused.err;
    EXPECT_EQ(read_text(at("png/frame-000000.png")), "an old frame");
    const result forced = capture(short_run({"--png", at("png"), "--scale", "1", "--force"}));
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_text(at("png/frame-000000.png")).substr(1, 3), "PNG");

    const std::string disk = small_disk("disk", "600k");
    if (disk.empty()) GTEST_SKIP() << "no small file system (needs root)";
    const result full = capture({"--data", PROJECT_DATA, "--png", disk, "--scale", "1", "--to-frame", "700"});
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(contains(full.err, "No space left on device")) << full.err;
    size_t frames = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(disk)) {
        const std::string name = e.path().filename().string();
        ASSERT_EQ(name.rfind("frame-", 0), 0u) << name;
        const std::string bytes = read_text(e.path().string());
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND") << name << " is cut short";
        ++frames;
    }
    EXPECT_GT(frames, 0u);
}

// A full disk under a WAV file or the line files: an error naming the file, status 1, and
// the file of the last run kept.
TEST_F(CaptureOutput, FullDiskIsAnErrorAndKeepsTheLastFile) {
    const std::string disk = small_disk("disk", "256k");
    if (disk.empty()) GTEST_SKIP() << "no small file system (needs root)";
    for (const char* what : {"--wav", "--frames"}) {
        SCOPED_TRACE(what);
        const std::string file = disk + "/out";
        write_text(file, "the last export");
        const result full = capture({"--data", PROJECT_DATA, "--to-frame", "699", what, file});
        EXPECT_EQ(full.status, 1);
        EXPECT_TRUE(contains(full.err, "cannot write \"" + file + "\": No space left on device")) << full.err;
        EXPECT_TRUE(read_text(file) == "the last export") << "replaced";
        EXPECT_TRUE(temporaries(disk).empty()) << temporaries(disk).front();
    }
    // A temporary folder too small for the video is said before the show, and nothing is
    // written.
    if (!have_ffmpeg()) return;
    run_setup small;
    small.env = {{"TMPDIR", disk}};
    const result refused = capture({"--data", PROJECT_DATA, "--video", at("clip.mp4")}, small);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "the temporary folder \"" + disk + "\" has ")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "set TMPDIR to a folder with more space")) << refused.err;
    EXPECT_FALSE(contains(refused.err, "%")) << "the show was played: " << refused.err;
    EXPECT_FALSE(fs::exists(at("clip.mp4")));
}

// Two captures to one name at once: both succeed, the last to finish says it replaced the
// other's file, and the file is whole.
TEST_F(CaptureOutput, TwoCapturesToOneNameLeaveOneWholeFile) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::vector<std::string> args = {"--data", PROJECT_DATA, "--to-frame", "349", "--scale", "1",
                                           "--video", at("same.mp4")};
    result first, second;
    std::thread a([&] { first = capture(args); });
    std::thread b([&] { second = capture(args); });
    a.join();
    b.join();
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string note = "\"" + at("same.mp4") + "\" was made by another program while this one ran";
    EXPECT_NE(contains(first.err, note), contains(second.err, note)) << first.err << second.err;
    const result decoded = probe({"-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                  at("same.mp4")});
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.err, "") << "decoder errors";
    EXPECT_TRUE(temporaries(dir_).empty());
}

// An encoder that never answers does not hold the capture: SIGTERM ends it at once, with
// nothing left behind; one that fails says so in one line before its own words, and
// leaves no file.
TEST_F(CaptureOutput, HungOrFailingEncoderNeverHangsTheCapture) {
    run_setup hung;
    hung.env = {{"PATH", fake_ffmpeg("exec sleep 617.25")}};
    hung.signal = SIGTERM;
    hung.signal_after_ms = 500;
    hung.limit_seconds = 15;
    const result stopped = capture(short_run({"--video", at("clip.mp4")}), hung);
    EXPECT_EQ(stopped.signal, SIGTERM) << stopped.err;
    EXPECT_LT(stopped.seconds, 5.0) << stopped.err;
    EXPECT_FALSE(fs::exists(at("clip.mp4")));
    EXPECT_NE(std::system("pgrep -f 'slee[p] 617.25' >/dev/null"), 0) << "the encoder was left running";

    write_text(at("clip.mp4"), "the last export");
    run_setup failing;
    failing.env = {{"PATH", fake_ffmpeg("case \"$2\" in -encoders) echo ' V..... libx264  H.264'; "
                                        "echo ' A..... aac  AAC';; -h) echo 'Default video codec: x';; "
                                        "*) cat >/dev/null; echo 'the encoder broke' >&2; exit 1;; esac")}};
    const result failed = capture(short_run({"--video", at("clip.mp4")}), failing);
    EXPECT_EQ(failed.status, 1) << failed.err;
    const size_t ours = failed.err.find("capture: ffmpeg could not encode");
    const size_t theirs = failed.err.find("the encoder broke");
    ASSERT_NE(ours, std::string::npos) << failed.err;
    ASSERT_NE(theirs, std::string::npos) << failed.err;
    EXPECT_LT(ours, theirs) << failed.err;
    EXPECT_EQ(read_text(at("clip.mp4")), "the last export");
    EXPECT_TRUE(temporaries(dir_).empty());

    // One that cannot even list its encoders: the capture's line, then its words.
    run_setup broken;
    broken.env = {{"PATH", fake_ffmpeg("echo 'a library is missing' >&2; exit 1")}};
    const result refused = capture(short_run({"--video", at("clip.mp4")}), broken);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_TRUE(contains(refused.err, "for its encoders: ffmpeg said:\na library is missing")) << refused.err;
    EXPECT_EQ(refused.err.find("a library"), refused.err.find("ffmpeg said:\n") + 13) << refused.err;
    EXPECT_TRUE(fs::is_empty(temp()));
}

// The temporary folder of a capture that was killed is removed by the next one, which
// says so; that of a capture still running is left alone.
TEST_F(CaptureOutput, StaleTemporaryFoldersAreRemovedAtTheNextStart) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string stale = temp() + "/capture-" + std::to_string(gone) + "-abcdef";
    const std::string live = temp() + "/capture-" + std::to_string(getpid()) + "-ghijkl";
    for (const std::string& f : {stale, live}) {
        fs::create_directory(f);
        write_text(f + "/frames.kept", std::string(1000, 'x'));
    }
    // And a half-made output beside its target.
    const std::string half = at(".sound.wav.tmp" + std::to_string(gone) + "-abcdef.wav");
    write_text(half, "half a WAV file");
    const result done = capture(short_run({"--from-frame", "5", "--wav", at("sound.wav")}));
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(contains(done.err, "capture: removed \"" + half + "\", left by process " + std::to_string(gone) +
                                       ", which has ended"))
        << done.err;
    EXPECT_FALSE(fs::exists(half));
    EXPECT_TRUE(contains(done.err, "capture: removed the temporary folder \"" + stale + "\" of capture process " +
                                       std::to_string(gone) + ", which has ended"))
        << done.err;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
}

// The progress line in an 80-column terminal: every line drawn fits, also after the window
// narrows; the closing banner starts a line of its own after the progress.
TEST_F(CaptureOutput, ProgressLineFitsTheTerminal) {
    run_setup tty;
    tty.columns = 80;
    tty.narrow_to = 50;
    tty.narrow_after = "% done";
    // One thread: the run lasts a few seconds on a fast machine, so that the line (redrawn
    // every half second) is drawn several times after the terminal has narrowed.
    const result done = capture({"--data", PROJECT_DATA, "--polls", at("polls.txt"), "--threads", "1"}, tty);
    ASSERT_EQ(done.status, 0) << done.err;
    ASSERT_EQ(marks_.size(), 1u);
    // What the terminal shows: lines cut at carriage returns and newlines.
    size_t at_char = 0, widest_before = 0, widest_after = 0;
    std::string piece;
    for (char c : done.err) {
        ++at_char;
        if (c == '\r' || c == '\n') {
            const std::string shown = piece.substr(0, piece.find("\033[K"));
            size_t& widest = at_char <= marks_[0] + 200 ? widest_before : widest_after;
            widest = std::max(widest, shown.size());
            piece.clear();
            continue;
        }
        piece += c;
    }
    EXPECT_LE(widest_before, 79u) << done.err;
    EXPECT_GT(widest_after, 0u);
    EXPECT_LE(widest_after, 49u) << done.err;
    const size_t banner = done.err.find("kuvakalastamo\r\nThe show has ended");
    ASSERT_NE(banner, std::string::npos) << done.err;
    EXPECT_EQ(done.err[banner - 1], '\n') << done.err;
    EXPECT_EQ(done.err.find('%', banner), std::string::npos) << "progress after the banner";
    // The length comes from the song, known before the show has gone far.
    EXPECT_TRUE(contains(done.err, "of 3:02.87 played")) << done.err;
}

}  // namespace

namespace {

// A field of ffprobe's compact output for the first stream of `codec_type`, "" if none.
std::string field(const std::string& compact, const std::string& stream_codec, const std::string& key) {
    std::istringstream in(compact);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("stream|", 0) != 0 || !contains(line, "|codec_name=" + stream_codec + "|")) continue;
        const size_t at = line.find("|" + key + "=");
        if (at == std::string::npos) return "";
        const size_t start = at + key.size() + 2;
        return line.substr(start, line.find('|', start) - start);
    }
    return "";
}

// Every container and codec --help names: the colour tags survive the parts and the join
// (chroma sited at the centre, as it is averaged), the title and a chapter per scene are
// in the file, an MP4's index is at its front and no track has an edit list; the sound
// rate asked for; a silent WebM and a GIF; the sound alone.
TEST_F(CaptureOutput, EveryFormatCarriesItsTagsTitleAndChapters) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    struct format_case {
        std::string name;
        std::vector<std::string> more;
        std::string video, audio;   // codec names; "" for none
        std::string rate;           // the sound's rate
    };
    const format_case cases[] = {
        {"a.mp4", {}, "h264", "aac", "44100"},
        {"a.m4v", {}, "h264", "aac", "44100"},
        {"a.mov", {}, "h264", "aac", "44100"},
        {"a.mkv", {}, "h264", "aac", "44100"},
        {"a.webm", {}, "vp9", "opus", "48000"},
        {"h265.mp4", {"--codec", "h265"}, "hevc", "aac", "44100"},
        {"av1.mp4", {"--codec", "av1"}, "av1", "aac", "44100"},
        {"av1.webm", {"--codec", "av1"}, "av1", "opus", "48000"},
        {"lossless.mkv", {"--lossless"}, "ffv1", "flac", "44100"},
        {"rate.mp4", {"--sound-rate", "48000"}, "h264", "aac", "48000"},
        {"silent.webm", {"--no-sound"}, "vp9", "", ""},
        {"clip.gif", {}, "gif", "", ""},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scene 2 turns into scene 3 within this range.
        std::vector<std::string> args = {"--data", PROJECT_DATA, "--from", "1:20", "--to", "1:21", "--scale", "1", "--video",
                                         at(c.name)};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const result made = capture(args);
        if (contains(made.err, "has no ")) {
            std::printf("skipped (no encoder): %s\n", c.name.c_str());
            continue;
        }
        ASSERT_EQ(made.status, 0) << made.err;
        const result p = probe({"-show_entries",
                                "stream=codec_name,codec_type,color_range,color_space,color_transfer,color_primaries,"
                                "chroma_location,sample_rate,r_frame_rate:format_tags=title",
                                "-show_chapters", "-of", "compact", at(c.name)});
        ASSERT_EQ(p.status, 0);
        const std::string& s = p.out;
        EXPECT_NE(field(s, c.video, "codec_type"), "") << s;
        if (c.video != "ffv1" && c.video != "gif") {
            for (const char* key : {"color_space", "color_transfer", "color_primaries"})
                EXPECT_EQ(field(s, c.video, key), "bt709") << key << "\n" << s;
            EXPECT_EQ(field(s, c.video, "color_range"), "tv") << s;
            // AV1 has no way to say "centre": it must at least not say "left".
            EXPECT_EQ(field(s, c.video, "chroma_location"), c.video == "av1" && c.name == "av1.mp4" ? "unspecified" : "center")
                << s;
        }
        if (c.audio.empty()) {
            EXPECT_FALSE(contains(s, "codec_type=audio")) << s;
        } else {
            EXPECT_EQ(field(s, c.audio, "sample_rate"), c.rate) << s;
        }
        if (c.video == "gif") {
            EXPECT_EQ(field(s, "gif", "r_frame_rate"), "25/1") << s;
            continue;
        }
        EXPECT_TRUE(contains(s, "tag:title=kuvakalastamo")) << s;
        EXPECT_TRUE(contains(s, "start_time=0.000000|end=")) << s;
        EXPECT_TRUE(contains(s, "tag:title=Scene 2")) << s;
        EXPECT_TRUE(contains(s, "start_time=0.4") && contains(s, "tag:title=Scene 3")) << s;
        const std::string bytes = read_text(at(c.name));
        if (c.name.find(".m") != std::string::npos && c.name.find(".mkv") == std::string::npos) {
            EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
            EXPECT_EQ(bytes.find("elst"), std::string::npos) << "an edit list";
        }
    }

    // The sound alone, with its title.
    for (const char* name : {"sound.flac", "sound.opus", "sound.mp3"}) {
        SCOPED_TRACE(name);
        const result made = capture({"--data", PROJECT_DATA, "--to-frame", "139", "--audio", at(name)});
        ASSERT_EQ(made.status, 0) << made.err;
        const result p = probe({"-show_entries", "stream=codec_type,duration:stream_tags=title:format_tags=title", "-of",
                                "compact", at(name)});
        EXPECT_TRUE(contains(p.out, "codec_type=audio")) << p.out;
        EXPECT_FALSE(contains(p.out, "codec_type=video")) << p.out;
        EXPECT_TRUE(contains(p.out, "tag:title=kuvakalastamo") || contains(p.out, "tag:TITLE=kuvakalastamo")) << p.out;
    }
}

}  // namespace

namespace {

// Ctrl+C once the show has been played, while the video is encoded: answered at once; the
// video is finished with every frame and the capture ends with status 0. Twice: the
// encoders stop, the video is removed, and the capture ends by the signal.
TEST_F(CaptureOutput, CtrlCWhileTheVideoIsEncodedIsAnsweredAtOnce) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "twice" : "once");
        run_setup how;
        how.signal = SIGINT;
        how.twice = twice;
        // A progress line of the encoding after the show: "A of A played", not yet done.
        how.signal_when = [](const std::string& err) {
            static const std::regex after_show(R"(capture: +([0-9]|[1-9][0-9])% encoded, (\d+:\d\d\.\d\d) of \2 played)");
            return std::regex_search(err, after_show);
        };
        fs::remove(at("big.mp4"));
        const result done = capture({"--data", PROJECT_DATA, "--to-frame", "419", "--size", "1080p", "--fps", "70",
                                     "--jobs", "1", "--video", at("big.mp4")},
                                    how);
        if (!twice) {
            EXPECT_EQ(done.status, 0) << done.err;
            EXPECT_TRUE(contains(done.err, "capture: SIGINT: the show has been recorded; the video is finished with its "
                                           "420 frames (Ctrl+C again stops the encoders and removes it)"))
                << done.err;
            const result frames = probe({"-count_frames", "-select_streams", "v:0", "-show_entries",
                                         "stream=nb_read_frames", "-of", "csv=p=0", at("big.mp4")});
            EXPECT_EQ(frames.out, "420\n");
        } else {
            EXPECT_EQ(done.signal, SIGINT) << done.err;
            EXPECT_TRUE(contains(done.err, "the unfinished video \"" + at("big.mp4") + "\" is removed")) << done.err;
            EXPECT_FALSE(fs::exists(at("big.mp4")));
        }
        EXPECT_TRUE(fs::is_empty(temp()));
        EXPECT_TRUE(temporaries(dir_).empty());
    }
}

}  // namespace

namespace {

// The thumbnail is the picture of the poll asked for, as its PNG frame shows it; without
// --thumbnail-at, the first frame written.
TEST_F(CaptureOutput, ThumbnailIsTheFrameOfItsTime) {
    const result done = capture({"--data", PROJECT_DATA, "--from", "1:19.9", "--to", "1:20.2", "--scale", "1", "--png",
                                 at("png"), "--thumbnail", at("poster.png"), "--thumbnail-at", "1:20"});
    ASSERT_EQ(done.status, 0) << done.err;
    // 1:20 is poll 5600.
    ASSERT_TRUE(fs::exists(at("png/frame-005600.png")));
    EXPECT_TRUE(read_text(at("poster.png")) == read_text(at("png/frame-005600.png")));
    const result first = capture({"--data", PROJECT_DATA, "--from", "1:19.9", "--to", "1:20.2", "--scale", "1",
                                  "--thumbnail", at("first.png")});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(read_text(at("first.png")) == read_text(at("png/frame-005593.png")));
    // A time after the last frame written makes no thumbnail, and says so.
    const result late = capture({"--data", PROJECT_DATA, "--to", "1:00", "--thumbnail", at("late.png"),
                                 "--thumbnail-at", "2:00"});
    EXPECT_EQ(late.status, 1);
    EXPECT_TRUE(contains(late.err, "no frame was written at or after --thumbnail-at")) << late.err;
    EXPECT_FALSE(fs::exists(at("late.png")));
}

}  // namespace
