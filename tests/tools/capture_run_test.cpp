// Whole runs of the capture program: on the small test show (a short, fast song) for the
// start wait, the scene changes, the sound's length, the early-exit paths, the frame range
// and the errors; on the project's own data for the frame hashes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "temp_folder.h"


namespace {

namespace fs = std::filesystem;

constexpr uint32_t threshold[8] = {0, 6, 8, 10, 14, 18, 22, 24};
constexpr size_t frame_bytes = 64000;

using program_run::read_text;
using program_run::result;

struct poll {
    uint32_t position, pattern, row, sync;
};
struct show_line {
    long frame;
    int scene;
};

std::vector<poll> read_polls(const std::string& path) {
    std::vector<poll> v;
    std::istringstream in(read_text(path));
    poll p;
    while (in >> p.position >> p.pattern >> p.row >> p.sync) v.push_back(p);
    return v;
}

std::vector<show_line> read_shows(const std::string& path) {
    std::vector<show_line> v;
    std::istringstream in(read_text(path));
    show_line s;
    while (in >> s.frame >> s.scene) v.push_back(s);
    return v;
}


class CaptureRun : public ::testing::Test {
protected:
    // The small test show in <dir>/show: the test data set with the song above.
    std::string test_show() {
        const std::string show = dir_ + "/show";
        if (!fs::exists(show)) {
            fs::create_directory(show);
            // Rows of 20 ms: every row lasts longer than one 1/70 s poll, so each is seen.
            const result made = run_program(MAKE_TEST_SHOW, {show, "--speed", "2"});
            EXPECT_EQ(made.status, 0) << made.err;
        }
        return show;
    }

    // Runs `program` with `args`, its output into files; `path` replaces PATH when given.
    // No time limit: a whole capture of the project's data takes long under a sanitizer.
    result run_program(const std::string& program, const std::vector<std::string>& args,
                       const char* path = nullptr) {
        return program_run::run(dir_, program, args, {0, path});
    }
    result capture(const std::vector<std::string>& args, const char* path = nullptr) {
        return run_program(CAPTURE_PROGRAM, args, path);
    }
    std::string at(const std::string& name) const { return folder_.at(name); }

    temp_folder folder_{"capture-run"};
    const std::string dir_ = folder_.dir();
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char banner[] = "kuvakalastamo\nThe show has ended. Thank you for watching!\n";

TEST_F(CaptureRun, TestShowIsRepeatableAndFollowsTheSong) {
    const std::string show = test_show();
    // Run a with eight threads drawing frames side by side, b with one, the others with 2,
    // 3 and 16: the same bytes every time. Runs f and g write no sound, so the song is
    // followed without being mixed: the same polls, scenes and frames all the same.
    struct run_of {
        const char* name;
        const char* threads;
        bool sound;
    };
    const run_of runs[] = {{"a", "8", true},  {"b", "1", true},  {"c", "2", true}, {"d", "3", true},
                           {"e", "16", true}, {"f", "8", false}, {"g", "1", false}};
    for (const auto& [run, threads, sound] : runs) {
        const std::string r = run;
        std::vector<std::string> args = {"--data", show, "--polls", at("polls." + r), "--frames", at("frames." + r),
                                         "--scenes", at("scenes." + r), "--threads", threads};
        if (sound) args.insert(args.end(), {"--wav", at("sound." + r)});
        const result done = capture(args);
        ASSERT_EQ(done.status, 0) << done.err;
        // The start-up report of the demo, then the banner after shutdown.
        EXPECT_TRUE(contains(done.out, "Using WAV file writer\n")) << done.out;
        EXPECT_TRUE(contains(done.out, "Loading music\n" + std::string(banner))) << done.out;
        EXPECT_TRUE(contains(done.err, "frames")) << done.err;
    }
    for (const char* file : {"polls", "frames", "scenes", "sound"})
        for (const auto& [run, threads, sound] : runs)
            if (sound || std::string(file) != "sound") {
                EXPECT_TRUE(read_text(at(std::string(file) + ".a")) == read_text(at(std::string(file) + "." + run)))
                    << file << " differ between runs with 8 threads and " << threads << (sound ? "" : " without sound");
            }

    const std::vector<poll> polls = read_polls(at("polls.a"));
    const std::vector<show_line> shows = read_shows(at("scenes.a"));
    ASSERT_GT(shows.size(), 100u);
    EXPECT_EQ(read_text(at("frames.a")).size(), shows.size() * frame_bytes);

    // The start wait: polls at position 0 below row 32, ended by the poll that saw row 32.
    const long first = shows.front().frame;
    ASSERT_GE(first, 1);
    EXPECT_EQ(shows.front().scene, 1);
    for (long k = 0; k + 1 < first; ++k) {
        EXPECT_EQ(polls[k].position, 0u) << "poll " << k;
        EXPECT_LT(polls[k].row, 32u) << "poll " << k;
    }
    EXPECT_EQ(polls[first - 1].position, 0u);
    EXPECT_EQ(polls[first - 1].row, 32u);

    // Every show is followed by one poll. A scene goes on while its polls stay below its
    // threshold; the first show after a poll at or above it is the next scene's.
    ASSERT_EQ(static_cast<size_t>(shows.back().frame) + 1, polls.size());
    std::vector<int> seen(9, 0);
    for (size_t i = 0; i < shows.size(); ++i) {
        const show_line& s = shows[i];
        ASSERT_GE(s.scene, 1);
        ASSERT_LE(s.scene, 7);
        ++seen[s.scene];
        if (i > 0) {
            ASSERT_EQ(s.frame, shows[i - 1].frame + 1) << "show " << i;
        }
        const bool over = polls[s.frame].position >= threshold[s.scene];
        if (i + 1 < shows.size()) {
            ASSERT_EQ(shows[i + 1].scene, s.scene + (over ? 1 : 0)) << "show " << i;
        } else {
            EXPECT_TRUE(over && s.scene == 7);
        }
    }
    for (int scene = 1; scene <= 7; ++scene) EXPECT_GT(seen[scene], 0) << "scene " << scene;

    // The sound lasts as long as the polls say: one 1/70 s period each.
    const std::string wav = read_text(at("sound.a"));
    ASSERT_GT(wav.size(), 44u);
    const double seconds = static_cast<double>(wav.size() - 44) / 4 / 44100;
    EXPECT_NEAR(seconds, static_cast<double>(polls.size()) / 70, 1.0 / 70);

    // A frame range keeps exactly those polls, the shows that belong to them, and their sound.
    const long from = first + 40, to = first + 139;
    const result ranged = capture({"--data", show, "--from-frame", std::to_string(from), "--to-frame",
                                   std::to_string(to), "--polls", at("polls.r"), "--frames", at("frames.r"),
                                   "--every", "3", "--scenes", at("scenes.r"), "--wav", at("sound.r")});
    ASSERT_EQ(ranged.status, 0) << ranged.err;
    const std::vector<poll> kept = read_polls(at("polls.r"));
    ASSERT_EQ(kept.size(), static_cast<size_t>(to - from + 1));
    std::string polls_in_range;
    {
        std::istringstream in(read_text(at("polls.a")));
        std::string line;
        for (long k = 0; std::getline(in, line); ++k)
            if (k >= from && k <= to) polls_in_range += line + "\n";
    }
    EXPECT_EQ(read_text(at("polls.r")), polls_in_range);
    const std::vector<show_line> kept_shows = read_shows(at("scenes.r"));
    ASSERT_FALSE(kept_shows.empty());
    EXPECT_EQ(kept_shows.front().frame, from);
    EXPECT_EQ(kept_shows.back().frame, to);
    // --every counts all shows from the first: show i has video frame first + i here.
    const std::string all_frames = read_text(at("frames.a"));
    std::string every_third;
    for (long k = from; k <= to; ++k)
        if ((k - first) % 3 == 0)
            every_third += all_frames.substr(static_cast<size_t>(k - first) * frame_bytes, frame_bytes);
    EXPECT_TRUE(read_text(at("frames.r")) == every_third);
    const std::string cut = read_text(at("sound.r"));
    ASSERT_EQ(cut.size(), 44 + static_cast<size_t>(to - from + 1) * 630 * 4);
    EXPECT_TRUE(cut.substr(44) == wav.substr(44 + static_cast<size_t>(from) * 630 * 4, cut.size() - 44));
}

// The show index of the middle show of `scene`.
long middle_of(const std::vector<show_line>& shows, int scene) {
    long first = -1, last = -1;
    for (size_t i = 0; i < shows.size(); ++i) {
        if (shows[i].scene != scene) continue;
        if (first < 0) first = static_cast<long>(i);
        last = static_cast<long>(i);
    }
    return first < 0 ? -1 : (first + last) / 2;
}

TEST_F(CaptureRun, KeyEndsTheShowAfterOneFrameOfSceneFiveOrAtOnceAfterSceneTwo) {
    const std::string show = test_show();
    const result whole = capture({"--data", show, "--scenes", at("scenes.all")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<show_line> all = read_shows(at("scenes.all"));

    struct key_case {
        int scene;
        int next_scene_frames;   // frames of the following scene before shutdown
    };
    for (const key_case c : {key_case{4, 1}, key_case{2, 0}}) {
        SCOPED_TRACE("key in scene " + std::to_string(c.scene));
        const long n = middle_of(all, c.scene);
        ASSERT_GT(n, 0);
        const result keyed = capture({"--data", show, "--key-at", std::to_string(n), "--scenes", at("scenes.key")});
        ASSERT_EQ(keyed.status, 0) << keyed.err;
        EXPECT_TRUE(contains(keyed.out, banner)) << keyed.out;
        const std::vector<show_line> got = read_shows(at("scenes.key"));
        ASSERT_EQ(got.size(), static_cast<size_t>(n + 1 + c.next_scene_frames));
        for (long i = 0; i <= n; ++i) ASSERT_EQ(got[i].scene, all[i].scene) << "show " << i;
        for (size_t i = static_cast<size_t>(n + 1); i < got.size(); ++i) EXPECT_EQ(got[i].scene, c.scene + 1);
    }
}

TEST_F(CaptureRun, PicturesAreWrittenForTheRangeAtTheirSize) {
    const std::string show = test_show();
    const result done = capture({"--data", show, "--from-frame", "300", "--to-frame", "302", "--png", at("big")});
    ASSERT_EQ(done.status, 0) << done.err;
    const result raw = capture({"--data", show, "--from-frame", "300", "--to-frame", "300", "--raw-size",
                                "--png", at("raw/frames")});
    ASSERT_EQ(raw.status, 0) << raw.err;

    // Width and height from the PNG header.
    auto size_of = [](const std::string& png) {
        auto be32 = [&](size_t at) {
            return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 |
                   static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16 |
                   static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 | static_cast<uint8_t>(png[at + 3]);
        };
        return png.size() < 24 ? std::pair<uint32_t, uint32_t>{0, 0} : std::pair{be32(16), be32(20)};
    };
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(at("big"))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-000300.png", "frame-000301.png", "frame-000302.png"}));
    EXPECT_EQ(size_of(read_text(at("big/frame-000301.png"))), (std::pair<uint32_t, uint32_t>{672, 512}));
    EXPECT_EQ(size_of(read_text(at("raw/frames/frame-000300.png"))), (std::pair<uint32_t, uint32_t>{320, 200}));
}

TEST_F(CaptureRun, VideoHasThePictureAndTheSound) {
    if (system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string show = test_show();
    const result done = capture({"--data", show, "--from-frame", "140", "--to-frame", "279", "--scale", "1",
                                 "--video", at("clip.mp4")});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(contains(done.err, "140 frames, 0:02.00 long")) << done.err;
    const result probe = run_program("/usr/bin/ffprobe",
                                     {"-v", "error", "-show_entries", "stream=codec_name,width,height,nb_frames",
                                      "-of", "compact", at("clip.mp4")});
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_TRUE(contains(probe.out, "codec_name=h264|width=336|height=256|nb_frames=140")) << probe.out;
    EXPECT_TRUE(contains(probe.out, "codec_name=aac")) << probe.out;
}

TEST_F(CaptureRun, BadOptionsAndOutputsEndWithStatusOneAndSayWhy) {
    const std::string show = test_show();
    struct bad_case {
        std::vector<std::string> args;
        std::string said;
        const char* path;
    };
    const bad_case cases[] = {
        {{"--scale", "0"}, "--scale needs a whole number from 1 to 16", nullptr},
        {{"--scene", "8"}, "--scene needs a whole number from 1 to 7", nullptr},
        {{"--scene", "2", "--from", "1:00"}, "give --scene or --from/--from-frame, not both", nullptr},
        {{"--seconds", "0"}, "--seconds needs a length", nullptr},
        {{"--seconds", "5", "--to-frame", "9"}, "give --seconds or --to/--to-frame, not both", nullptr},
        {{"--data", show, "--polls", at("no/such/folder/polls.txt")},
         "cannot write \"" + at("no/such/folder/polls.txt") + "\": No such file or directory", nullptr},
        {{"--data", show, "--wav", at("no/such/sound.wav")}, "cannot write \"" + at("no/such/sound.wav") + "\"", nullptr},
        {{"--data", at("missing")}, "cannot use the data folder \"" + at("missing") + "\"", nullptr},
        {{"--data", show, "--video", at("clip.mp4")}, "--video needs ffmpeg, which is not installed", "/nonexistent"},
        {{"--data", show, "--video", at("clip")}, "needs an ending", nullptr},
    };
    for (const bad_case& c : cases) {
        const result r = capture(c.args, c.path);
        EXPECT_EQ(r.status, 1) << c.said;
        EXPECT_TRUE(contains(r.err, c.said)) << "wanted: " << c.said << "\ngot: " << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A write that fails in the middle of the show, while workers draw frames side by side:
    // the message and status 1, not a crash.
    if (fs::exists("/dev/full")) {
        const result full = capture({"--data", show, "--frames", "/dev/full", "--threads", "8"});
        EXPECT_EQ(full.status, 1);
        EXPECT_TRUE(contains(full.err, "cannot write \"/dev/full\"")) << full.err;
    }
    const result help = capture({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "--from-frame A")) << help.out;
}

// ---- Videos for sharing: rates, sizes, parts, the lossless copy ----------------------

bool have_ffmpeg() {
    return system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

// The value of `key=` in ffprobe's compact output for stream `index`, as a number.
double probed(const std::string& compact, int index, const std::string& key) {
    std::istringstream in(compact);
    std::string line;
    for (int i = 0; std::getline(in, line);) {
        if (line.rfind("stream|", 0) != 0) continue;
        if (i++ != index) continue;
        const size_t at = line.find("|" + key + "=");
        if (at == std::string::npos) return -1;
        return std::atof(line.c_str() + at + key.size() + 2);
    }
    return -1;
}

class CaptureVideo : public CaptureRun {
protected:
    // ffprobe's streams (index, codec, size, rate, frames, duration) of `file`.
    std::string probe(const std::string& file) {
        const result r = run_program("/usr/bin/ffprobe",
                                     {"-v", "error", "-count_frames", "-show_entries",
                                      "stream=index,codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames,duration",
                                      "-of", "compact", file});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // Every frame of `file` (or those numbered in `only`) as RGB triples, one after the other.
    std::string decode(const std::string& file, const std::vector<int>& only = {}) {
        const std::string raw = file + ".rgb";
        std::vector<std::string> args = {"-v", "error", "-nostdin", "-y", "-i", file, "-fps_mode", "passthrough"};
        if (!only.empty()) {
            std::string pick = "select='";
            for (int n : only) pick += (pick.size() > 8 ? "+eq(n," : "eq(n,") + std::to_string(n) + ")";
            args.insert(args.end(), {"-vf", pick + "'"});
        }
        args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", raw});
        const result r = run_program("/usr/bin/ffmpeg", args);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_text(raw);
    }
};

// The whole test show at 60 frames a second, losslessly: video frame j shows poll 7j / 6
// (the last poll at or before j / 60 s; poll k is dropped where k mod 7 = 6), pixel for
// pixel through one palette per frame; the sound lasts as long within one frame. Encoded
// in parts, the joins are exact: the first seconds equal one encoder's.
TEST_F(CaptureVideo, LosslessSixtyFramesASecondShowsTheRightPollsAndPartsJoinExactly) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string show = test_show();
    const result done = capture({"--data", show, "--polls", at("polls"), "--frames", at("frames"), "--scenes",
                                 at("scenes"), "--video", at("all.mkv"), "--lossless", "--fps", "60", "--raw-size",
                                 "--jobs", "4"});
    ASSERT_EQ(done.status, 0) << done.err;
    const size_t polls = read_polls(at("polls")).size();
    const std::vector<show_line> shows = read_shows(at("scenes"));
    const std::string frames = read_text(at("frames"));
    ASSERT_EQ(frames.size(), shows.size() * frame_bytes);
    const long first_show_poll = shows.front().frame;

    const std::string video = decode(at("all.mkv"));
    constexpr size_t picture = 320 * 200 * 3;
    ASSERT_EQ(video.size() % picture, 0u);
    const size_t count = video.size() / picture;
    // Frames j with j / 60 before the end of the last poll, (polls) / 70.
    EXPECT_EQ(count, (polls * 60 + 69) / 70);

    std::vector<bool> shown(polls, false);
    const std::string blank(frame_bytes, '\0');
    for (size_t j = 0; j < count; ++j) {
        const size_t k = j * 70 / 60;
        ASSERT_LT(k, polls);
        shown[k] = true;
        // The frame memory of poll k: that of the last show before it (none before the first).
        const long show_index = static_cast<long>(k) - first_show_poll;
        const std::string memory = show_index < 0 ? blank : frames.substr(static_cast<size_t>(show_index) * frame_bytes, frame_bytes);
        // One colour per palette index in the whole picture.
        uint32_t colour[256];
        bool seen[256] = {};
        for (size_t i = 0; i < frame_bytes; ++i) {
            const uint8_t index = static_cast<uint8_t>(memory[i]);
            const char* p = video.data() + j * picture + i * 3;
            const uint32_t c = static_cast<uint32_t>(static_cast<uint8_t>(p[0])) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8 | static_cast<uint8_t>(p[2]);
            if (!seen[index]) {
                seen[index] = true;
                colour[index] = c;
            }
            ASSERT_EQ(colour[index], c) << "video frame " << j << " (poll " << k << "), pixel " << i;
        }
    }
    for (size_t k = 0; k < polls; ++k) ASSERT_EQ(shown[k], k % 7 != 6) << "poll " << k;

    const std::string streams = probe(at("all.mkv"));
    EXPECT_TRUE(contains(streams, "codec_name=ffv1")) << streams;
    EXPECT_TRUE(contains(streams, "codec_name=flac")) << streams;
    EXPECT_EQ(probed(streams, 0, "nb_read_frames"), static_cast<double>(count)) << streams;
    const std::string durations = run_program("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format=duration",
                                                                    "-of", "csv=p=0", at("all.mkv")}).out;
    EXPECT_NEAR(std::atof(durations.c_str()), static_cast<double>(polls) / 70, 1.0 / 60) << durations;

    // One encoder for the first 8 s: the same pixels as the parts (joined at 5 s).
    const result single = capture({"--data", show, "--to", "0:08", "--video", at("one.mkv"), "--lossless", "--fps",
                                   "60", "--raw-size", "--jobs", "1"});
    ASSERT_EQ(single.status, 0) << single.err;
    const std::string one = decode(at("one.mkv"));
    ASSERT_EQ(one.size(), 480 * picture);
    EXPECT_TRUE(one == video.substr(0, one.size()));
}

// A 16:9 size: the bordered picture at the largest whole scale (2 for 720p: 672 x 512)
// centred on black, the same pixels as the plain picture at that scale. As H.264 at 60 fps
// in parts, the file has one encoder's frames, duration and steady frame times.
TEST_F(CaptureVideo, SizedPictureIsCentredAndPartsMatchOneEncoder) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string show = test_show();
    const result sized = capture({"--data", show, "--from-frame", "600", "--to-frame", "600", "--size", "720p",
                                  "--video", at("sized.mkv"), "--lossless"});
    ASSERT_EQ(sized.status, 0) << sized.err;
    const result plain = capture({"--data", show, "--from-frame", "600", "--to-frame", "600", "--scale", "2",
                                  "--video", at("plain.mkv"), "--lossless"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(contains(probe(at("sized.mkv")), "width=1280|height=720")) << probe(at("sized.mkv"));
    const std::string big = decode(at("sized.mkv")), small = decode(at("plain.mkv"));
    ASSERT_EQ(big.size(), 1280u * 720 * 3);
    ASSERT_EQ(small.size(), 672u * 512 * 3);
    size_t outside_lit = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            const size_t i = (static_cast<size_t>(y) * 1280 + static_cast<size_t>(x)) * 3;
            const bool inside = x >= 304 && x < 304 + 672 && y >= 104 && y < 104 + 512;
            if (!inside) {
                outside_lit += big[i] != 0 || big[i + 1] != 0 || big[i + 2] != 0;
                continue;
            }
            const size_t s = (static_cast<size_t>(y - 104) * 672 + static_cast<size_t>(x - 304)) * 3;
            ASSERT_EQ(big.substr(i, 3), small.substr(s, 3)) << "at " << x << "," << y;
        }
    EXPECT_EQ(outside_lit, 0u);

    // 3 s at 60 fps in 1-second parts on two encoders, against one encoder.
    std::string said;
    for (const char* jobs : {"1", "2"}) {
        const result r = capture({"--data", show, "--from", "4", "--to", "7", "--scale", "1", "--fps", "60", "--jobs",
                                  jobs, "--part", "1", "--video", at(std::string("jobs") + jobs + ".mp4")});
        ASSERT_EQ(r.status, 0) << r.err;
        said = r.err;
    }
    EXPECT_TRUE(contains(said, "180 frames, 0:03.00 long, 336 x 256 at 60 fps, h264, 3 parts")) << said;
    const std::string one = probe(at("jobs1.mp4")), two = probe(at("jobs2.mp4"));
    for (const std::string& streams : {one, two}) {
        EXPECT_TRUE(contains(streams, "codec_name=h264|width=336|height=256|pix_fmt=yuv420p|r_frame_rate=60/1"))
            << streams;
        EXPECT_EQ(probed(streams, 0, "nb_read_frames"), 180) << streams;
        EXPECT_NEAR(probed(streams, 0, "duration"), 3.0, 0.5 / 60) << streams;
        EXPECT_NEAR(probed(streams, 1, "duration"), 3.0, 1.0 / 60) << streams;
    }
    EXPECT_TRUE(contains(two, "codec_name=aac")) << two;
    // Frame times step by 1/60 s throughout, across the joins at 1 s and 2 s too.
    const std::string times = run_program("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                                                "frame=pts_time", "-of", "default=nw=1:nk=1",
                                                                at("jobs2.mp4")}).out;
    std::istringstream in(times);
    std::vector<double> t;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) t.push_back(std::atof(line.c_str()));
    ASSERT_EQ(t.size(), 180u);
    for (size_t j = 1; j < t.size(); ++j) ASSERT_NEAR(t[j] - t[j - 1], 1.0 / 60, 0.002) << "frame " << j;
    // The frames on both sides of a join are one encoder's frames (lossy: each is nearer
    // to the same frame of one encoder than to that frame's neighbours).
    const std::vector<int> near_joins = {58, 59, 60, 61, 118, 119, 120, 121};
    const std::string a = decode(at("jobs1.mp4"), near_joins), b = decode(at("jobs2.mp4"), near_joins);
    constexpr size_t picture = 336 * 256 * 3;
    ASSERT_EQ(a.size(), near_joins.size() * picture);
    ASSERT_EQ(b.size(), a.size());
    auto difference = [&](size_t in_b, size_t in_a) {
        double sum = 0;
        for (size_t i = 0; i < picture; ++i)
            sum += std::abs(static_cast<int>(static_cast<uint8_t>(b[in_b * picture + i])) -
                            static_cast<uint8_t>(a[in_a * picture + i]));
        return sum / picture;
    };
    for (size_t j : {1u, 2u, 5u, 6u}) {
        EXPECT_LT(difference(j, j), difference(j, j - 1)) << "frame " << near_joins[j];
        EXPECT_LT(difference(j, j), difference(j, j + 1)) << "frame " << near_joins[j];
    }
}

// --from and --to as song times: the polls from the first at or after 0:05 (350) up to the
// last before 0:07 (489), their shows and sound, as in the whole run.
TEST_F(CaptureRun, TimeRangeWritesWhatTheWholeRunWrote) {
    const std::string show = test_show();
    const result whole = capture({"--data", show, "--frames", at("frames.all"), "--scenes", at("scenes.all"),
                                  "--wav", at("all.wav")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const result part = capture({"--data", show, "--from", "0:05", "--to", "7", "--frames", at("frames.part"),
                                 "--scenes", at("scenes.part"), "--wav", at("part.wav")});
    ASSERT_EQ(part.status, 0) << part.err;
    const std::vector<show_line> all = read_shows(at("scenes.all")), got = read_shows(at("scenes.part"));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().frame, 350);
    EXPECT_EQ(got.back().frame, 489);
    const long first = all.front().frame;
    const std::string frames = read_text(at("frames.all"));
    EXPECT_TRUE(read_text(at("frames.part")) ==
                frames.substr(static_cast<size_t>(350 - first) * frame_bytes, static_cast<size_t>(140) * frame_bytes));
    const std::string wav = read_text(at("all.wav")), cut = read_text(at("part.wav"));
    ASSERT_EQ(cut.size(), 44 + 140u * 630 * 4);
    EXPECT_TRUE(cut.substr(44) == wav.substr(44 + 350u * 630 * 4, 140u * 630 * 4));
}

// A preview of one scene: from the first show of scene 4, for two seconds, played without
// drawing the frames before it: the same polls, shows, frames and sound as the whole run,
// with one thread or several. Scene 7 with no limit runs to the show's end.
TEST_F(CaptureRun, ScenePreviewWritesWhatTheWholeRunWrote) {
    const std::string show = test_show();
    const result whole = capture({"--data", show, "--frames", at("frames.all"), "--scenes", at("scenes.all"),
                                  "--polls", at("polls.all"), "--wav", at("all.wav")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<show_line> all = read_shows(at("scenes.all"));
    const std::string frames = read_text(at("frames.all")), wav = read_text(at("all.wav"));
    std::vector<std::string> poll_lines;
    {
        std::istringstream in(read_text(at("polls.all")));
        for (std::string line; std::getline(in, line);) poll_lines.push_back(line + "\n");
    }
    auto first_show_of = [&](int scene) {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].scene == scene) return i;
        return all.size();
    };
    struct preview {
        const char* scene;
        const char* seconds;   // nullptr: to the end
        const char* threads;
    };
    for (const preview p : {preview{"4", "2", "1"}, preview{"4", "2", "3"}, preview{"7", nullptr, "8"}}) {
        SCOPED_TRACE(testing::Message() << "scene " << p.scene << ", " << p.threads << " threads");
        std::vector<std::string> args = {"--data", show, "--scene", p.scene, "--frames", at("frames.p"), "--scenes",
                                         at("scenes.p"), "--polls", at("polls.p"), "--wav", at("part.wav"),
                                         "--threads", p.threads};
        if (p.seconds) args.insert(args.end(), {"--seconds", p.seconds});
        const result part = capture(args);
        ASSERT_EQ(part.status, 0) << part.err;
        const size_t first = first_show_of(std::atoi(p.scene));
        ASSERT_LT(first, all.size());
        const size_t count = p.seconds ? 140 : all.size() - first;
        const long from = all[first].frame;
        const std::vector<show_line> got = read_shows(at("scenes.p"));
        ASSERT_EQ(got.size(), count);
        EXPECT_EQ(got.front().frame, from);
        EXPECT_EQ(got.front().scene, std::atoi(p.scene));
        EXPECT_TRUE(read_text(at("frames.p")) == frames.substr(first * frame_bytes, count * frame_bytes));
        std::string polls;
        for (size_t k = static_cast<size_t>(from); k < static_cast<size_t>(from) + count; ++k) polls += poll_lines[k];
        EXPECT_EQ(read_text(at("polls.p")), polls);
        const std::string cut = read_text(at("part.wav"));
        ASSERT_EQ(cut.size(), 44 + count * 630 * 4);
        EXPECT_TRUE(cut.substr(44) == wav.substr(44 + static_cast<size_t>(from) * 630 * 4, count * 630 * 4));
    }
    // Frames before --from-frame are not drawn either: the frames from there are the same.
    const long from = all[first_show_of(5)].frame + 3;
    const result ranged = capture({"--data", show, "--from-frame", std::to_string(from), "--frames", at("frames.f"),
                                   "--threads", "1"});
    ASSERT_EQ(ranged.status, 0) << ranged.err;
    EXPECT_TRUE(read_text(at("frames.f")) == frames.substr(static_cast<size_t>(from - all.front().frame) * frame_bytes));

    // A range that closes before its scene begins writes nothing, and says so.
    const long seven = all[first_show_of(7)].frame;
    const result early = capture({"--data", show, "--scene", "7", "--to-frame", std::to_string(seven - 10),
                                  "--frames", at("frames.e"), "--wav", at("early.wav")});
    EXPECT_EQ(early.status, 1);
    EXPECT_TRUE(contains(early.err, "capture: nothing written: the show ended at frame " +
                                        std::to_string(seven - 10) + ", before scene 7\n"))
        << early.err;
    EXPECT_FALSE(fs::exists(at("frames.e")));
    EXPECT_FALSE(fs::exists(at("early.wav")));
}

// The project's own show: the CRC-32 of the frame memory of shows 0, 1024, 2048, ...
// (twelve frames over all seven scenes). Any change to what the show draws changes them.
// Update the stored values only for an intended change of the picture or the data, and
// say so in the commit.
TEST_F(CaptureRun, ProjectDataFramesKeepTheirHashes) {
    const std::string data = PROJECT_DATA;
    ASSERT_TRUE(fs::exists(data + "/hmm.xm")) << "no show data in " << data << " (build the `data` target)";
    // The project's "words.txt" holds the show's own words: without it, the same frames.
    const std::string without_words = at("without-words");
    fs::copy(data, without_words);
    ASSERT_TRUE(fs::remove(without_words + "/words.txt"));
    for (const std::string& folder : {data, without_words}) {
        SCOPED_TRACE(folder);
        const result done = capture({"--data", folder, "--frames", at("frames"), "--every", "1024"});
        ASSERT_EQ(done.status, 0) << done.err;
        const std::string frames = read_text(at("frames"));
        ASSERT_EQ(frames.size() % frame_bytes, 0u);
        std::vector<uint32_t> got;
        for (size_t at = 0; at < frames.size(); at += frame_bytes)
            got.push_back(static_cast<uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(frames.data() + at), static_cast<uInt>(frame_bytes))));
        const std::vector<uint32_t> stored = {
            0xadc44c04u, 0x44cdd87au, 0x7bfd5a87u, 0x0f7e51c0u, 0x7b7edf1bu, 0x4aa62f8au,
            0x18567ccau, 0x2d5c096au, 0x3e04a93au, 0xce976ca7u, 0xf7e38266u, 0x6d1bb31eu,
        };
        std::ostringstream now;
        for (uint32_t c : got) now << "0x" << std::hex << std::setw(8) << std::setfill('0') << c << "u, ";
        EXPECT_EQ(got, stored) << "frame hashes now: " << now.str();
    }
}

// The project's own show drawn by 1, 2, 3, 8 and 16 threads: every output the same bytes.
TEST_F(CaptureRun, ProjectDataIsTheSameBytesForAnyThreadCount) {
    const std::string data = PROJECT_DATA;
    ASSERT_TRUE(fs::exists(data + "/hmm.xm")) << "no show data in " << data << " (build the `data` target)";
    std::string first[3];
    for (const char* threads : {"1", "2", "3", "8", "16"}) {
        const result done = capture({"--data", data, "--frames", at("frames"), "--every", "7", "--polls",
                                     at("polls"), "--wav", at("sound.wav"), "--threads", threads});
        ASSERT_EQ(done.status, 0) << done.err;
        const std::string got[3] = {read_text(at("frames")), read_text(at("polls")), read_text(at("sound.wav"))};
        ASSERT_GT(got[0].size(), 1000 * frame_bytes);
        for (int i = 0; i < 3; ++i) {
            if (first[i].empty()) first[i] = got[i];
            EXPECT_TRUE(got[i] == first[i]) << "output " << i << " with " << threads << " threads";
        }
    }
}

// Waiting workers sleep: the processor time of a whole capture with 8 threads is at most
// half as much again as with one.
TEST_F(CaptureRun, EightThreadsTakeLittleMoreProcessorTimeThanOne) {
    const std::string data = PROJECT_DATA;
    ASSERT_TRUE(fs::exists(data + "/hmm.xm")) << "no show data in " << data << " (build the `data` target)";
    auto processor_seconds = [&](const char* threads) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int n = open("/dev/null", O_RDWR);
            dup2(n, 0);
            dup2(n, 1);
            dup2(n, 2);
            execl(CAPTURE_PROGRAM, CAPTURE_PROGRAM, "--data", data.c_str(), "--threads", threads, nullptr);
            _exit(126);
        }
        int status = 0;
        rusage used{};
        wait4(pid, &status, 0, &used);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return seconds(used.ru_utime) + seconds(used.ru_stime);
    };
    const double one = processor_seconds("1");
    const double eight = processor_seconds("8");
    EXPECT_LE(eight, 1.5 * one) << "1 thread: " << one << " s, 8 threads: " << eight << " s";
}

}  // namespace
