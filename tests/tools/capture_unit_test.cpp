// The capture tool's parts that need no show: the monitor picture composer, the command
// line, WAV cutting and the helpers around ffmpeg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ffmpeg.h"
#include "kit/wav_file.h"
#include "options.h"
#include "platform/screen_layout.h"
#include "platform/video.h"
#include "wav_cut.h"

namespace {

namespace fs = std::filesystem;

// ---- Picture composer ------------------------------------------------------------------

// DAC entry i = (i & 63, (i * 3) & 63, 63 - (i & 63)); border register = `border`; frame
// byte (x, y) = (x + 7 y) & 255, so neighbouring rows and columns differ.
struct screen {
    platform::vga_ports ports;
    std::vector<uint8_t> frame = std::vector<uint8_t>(platform::frame_bytes);

    explicit screen(uint8_t border) {
        ports.out(0x3C8, 0);
        for (int i = 0; i < 256; ++i) {
            ports.out(0x3C9, static_cast<uint8_t>(i & 63));
            ports.out(0x3C9, static_cast<uint8_t>((i * 3) & 63));
            ports.out(0x3C9, static_cast<uint8_t>(63 - (i & 63)));
        }
        ports.in(0x3DA);
        ports.out(0x3C0, 0x31);
        ports.out(0x3C0, border);
        for (int y = 0; y < platform::frame_height; ++y)
            for (int x = 0; x < platform::frame_width; ++x)
                frame[static_cast<size_t>(y * 320 + x)] = static_cast<uint8_t>(x + 7 * y);
    }
    uint32_t at(int x, int y) const { return ports.dac_rgb(frame[static_cast<size_t>(y * 320 + x)]); }
};

uint32_t pixel(const std::vector<uint8_t>& rgb, int w, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    return static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2];
}

TEST(CaptureCompose, BorderedPictureMatchesTheMonitorLayoutAtEveryScale) {
    const screen s(5);
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        platform::compose(s.ports, s.frame.data(), scale, rgb, w, h, true);
        ASSERT_EQ(w, 336 * scale);
        ASSERT_EQ(h, 256 * scale);
        ASSERT_EQ(rgb.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        const int edge = 8 * scale;
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= edge && x < w - edge && y >= edge && y < h - edge;
                const uint32_t want = inside ? s.at((x - edge) / scale, (y - edge) * 200 / (240 * scale))
                                             : s.ports.dac_rgb(5);
                if (pixel(rgb, w, x, y) != want && ++wrong < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CaptureCompose, RowsAreStretchedSixForFiveAndTheLastRowIsShown) {
    const screen s(0);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    platform::compose(s.ports, s.frame.data(), 1, rgb, w, h, false);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // Picture rows 0..6 show frame rows 0, 0, 1, 2, 3, 4, 5; row 239 shows row 199.
    const int source[] = {0, 0, 1, 2, 3, 4, 5};
    for (int r = 0; r < 7; ++r) EXPECT_EQ(pixel(rgb, w, 10, r), s.at(10, source[r])) << "row " << r;
    EXPECT_EQ(pixel(rgb, w, 319, 239), s.at(319, 199));
}

TEST(CaptureCompose, RawPictureIsTheFrameMemoryThroughTheWidenedPalette) {
    screen s(0);
    // 6-bit DAC values widen as (v << 2) | (v >> 4): 63 -> 255, 32 -> 130, 1 -> 4.
    s.ports.out(0x3C8, 9);
    for (uint8_t v : {63, 32, 1}) s.ports.out(0x3C9, v);
    s.frame[0] = 9;
    std::vector<uint8_t> rgb;
    platform::compose_raw(s.ports, s.frame.data(), rgb);
    ASSERT_EQ(rgb.size(), 64000u * 3);
    EXPECT_EQ(pixel(rgb, 320, 0, 0), 0xFF8204u);
    EXPECT_EQ(pixel(rgb, 320, 17, 3), s.at(17, 3));
    EXPECT_EQ(pixel(rgb, 320, 319, 199), s.at(319, 199));
}

// ---- Options ---------------------------------------------------------------------------

capture::parse_result parse(std::vector<const char*> args, capture::options& o, std::string& message) {
    args.insert(args.begin(), "capture");
    return capture::parse(static_cast<int>(args.size()), args.data(), o, message);
}

TEST(CaptureOptions, EveryOptionIsReadInBothForms) {
    capture::options o;
    std::string message;
    ASSERT_EQ(parse({"--data", "d", "--png=p", "--scale", "3", "--raw-size", "--wav", "a.wav",
                     "--video=v.mkv", "--polls", "p.txt", "--frames", "f.bin", "--every=5",
                     "--scenes", "s.txt", "--from-frame", "10", "--to-frame=20", "--key-at", "0", "--threads=3"},
                    o, message),
              capture::parse_result::run)
        << message;
    EXPECT_EQ(o.data_dir, "d");
    EXPECT_EQ(o.png_dir, "p");
    EXPECT_EQ(o.scale, 3);
    EXPECT_TRUE(o.raw_size);
    EXPECT_EQ(o.wav, "a.wav");
    EXPECT_EQ(o.video, "v.mkv");
    EXPECT_EQ(o.polls, "p.txt");
    EXPECT_EQ(o.frames, "f.bin");
    EXPECT_EQ(o.every, 5);
    EXPECT_EQ(o.scenes, "s.txt");
    EXPECT_EQ(o.from_frame, 10);
    EXPECT_EQ(o.to_frame, 20);
    EXPECT_EQ(o.key_at, 0);
    EXPECT_EQ(o.threads, 3);
    EXPECT_FALSE(o.in_range(9));
    EXPECT_TRUE(o.in_range(10));
    EXPECT_TRUE(o.in_range(20));
    EXPECT_FALSE(o.in_range(21));

    capture::options defaults;
    ASSERT_EQ(parse({}, defaults, message), capture::parse_result::run);
    EXPECT_EQ(defaults.data_dir, ".");
    EXPECT_EQ(defaults.scale, 2);
    EXPECT_EQ(defaults.key_at, -1);
    EXPECT_EQ(defaults.threads, 0);
    EXPECT_FALSE(defaults.has_range());
    EXPECT_TRUE(defaults.in_range(1000000));
    EXPECT_EQ(parse({"--wav", "x", "--help"}, defaults, message), capture::parse_result::help);
}

TEST(CaptureOptions, BadCommandLinesNameTheOptionAndTheReason) {
    struct bad_case {
        std::vector<const char*> args;
        const char* said;
    };
    const bad_case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"show"}, "unexpected argument 'show'"},
        {{"--wav"}, "--wav needs a value"},
        {{"--wav="}, "--wav needs a non-empty value"},
        {{"--scale", "0"}, "--scale: '0' is not a whole number from 1 to 16"},
        {{"--scale", "17"}, "--scale"},
        {{"--every", "0"}, "--every"},
        {{"--threads", "0"}, "--threads: '0' is not a whole number from 1 to 16"},
        {{"--threads", "17"}, "--threads"},
        {{"--from-frame", "-1"}, "--from-frame: '-1'"},
        {{"--key-at", "3x"}, "--key-at: '3x'"},
        {{"--to-frame", "99999999999"}, "--to-frame"},
        {{"--raw-size=1"}, "--raw-size takes no value"},
        {{"--from-frame", "10", "--to-frame", "9"}, "--to-frame 9 is before --from-frame 10"},
    };
    for (const bad_case& c : cases) {
        capture::options o;
        std::string message;
        EXPECT_EQ(parse(c.args, o, message), capture::parse_result::error) << c.said;
        EXPECT_NE(message.find(c.said), std::string::npos) << "got: " << message;
    }
}

// ---- WAV cutting -----------------------------------------------------------------------

class CaptureWav : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/capture-wav-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        // 1000 stereo frames: left = i, right = -i.
        kit::wav_file w;
        ASSERT_TRUE(w.open((dir_ + "/in.wav").c_str(), 44100, 2));
        std::vector<int16_t> samples;
        for (int i = 0; i < 1000; ++i) {
            samples.push_back(static_cast<int16_t>(i));
            samples.push_back(static_cast<int16_t>(-i));
        }
        w.write(samples.data(), 1000);
        w.finish();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<uint8_t> bytes(const std::string& name) {
        std::ifstream f(dir_ + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    static uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }
    std::string dir_;
};

TEST_F(CaptureWav, CutKeepsTheFormatAndExactlyTheFramesAsked) {
    std::string error;
    ASSERT_TRUE(capture::cut_wav(dir_ + "/in.wav", dir_ + "/out.wav", 100, 50, error)) << error;
    const std::vector<uint8_t> in = bytes("in.wav"), out = bytes("out.wav");
    ASSERT_EQ(out.size(), 44u + 50 * 4);
    // Same format chunk; sizes for 50 frames of 4 bytes.
    EXPECT_EQ(std::vector<uint8_t>(in.begin() + 8, in.begin() + 36), std::vector<uint8_t>(out.begin() + 8, out.begin() + 36));
    EXPECT_EQ(get32(out, 40), 200u);
    EXPECT_EQ(get32(out, 4), 236u);
    EXPECT_EQ(std::vector<uint8_t>(in.begin() + 44 + 400, in.begin() + 44 + 600),
              std::vector<uint8_t>(out.begin() + 44, out.end()));
}

TEST_F(CaptureWav, CutPastTheEndIsClampedAndBadInputIsNamed) {
    std::string error;
    ASSERT_TRUE(capture::cut_wav(dir_ + "/in.wav", dir_ + "/tail.wav", 990, 500, error)) << error;
    EXPECT_EQ(bytes("tail.wav").size(), 44u + 10 * 4);
    ASSERT_TRUE(capture::cut_wav(dir_ + "/in.wav", dir_ + "/none.wav", 5000, 10, error)) << error;
    EXPECT_EQ(bytes("none.wav").size(), 44u);

    std::ofstream(dir_ + "/text.wav") << "not a sound file at all, just text";
    EXPECT_FALSE(capture::cut_wav(dir_ + "/text.wav", dir_ + "/x.wav", 0, 1, error));
    EXPECT_NE(error.find("text.wav\" is not a WAV file"), std::string::npos) << error;
    EXPECT_FALSE(capture::cut_wav(dir_ + "/missing.wav", dir_ + "/x.wav", 0, 1, error));
    EXPECT_NE(error.find("cannot open \"" + dir_ + "/missing.wav\""), std::string::npos) << error;
    EXPECT_FALSE(capture::cut_wav(dir_ + "/in.wav", dir_ + "/no/such/dir/x.wav", 0, 1, error));
    EXPECT_NE(error.find("no/such/dir/x.wav"), std::string::npos) << error;
}

// ---- ffmpeg helpers --------------------------------------------------------------------

TEST(CaptureFfmpeg, EndingsAndProgramLookUp) {
    EXPECT_EQ(capture::ending_of("show.MP4"), "mp4");
    EXPECT_EQ(capture::ending_of("/a.b/show"), "");
    EXPECT_EQ(capture::ending_of("show."), "");
    EXPECT_EQ(capture::ending_of("dir/.hidden"), "");
    EXPECT_EQ(capture::ending_of("x.tar.mkv"), "mkv");

    EXPECT_EQ(capture::find_in_path("sh", "/nonexistent:/bin:/usr/bin"), "/bin/sh");
    EXPECT_EQ(capture::find_in_path("no-such-program-here", "/bin:/usr/bin"), "");
    EXPECT_EQ(capture::find_in_path("sh", nullptr), "");
}

TEST(CaptureFfmpeg, NamesReachFfmpegAsFilesWhateverTheyHoldAndMp4GetsH264AndAac) {
    const auto encode = capture::encode_args(672, 512, 70, "/t/-x:y.mp4", "/o/show.mp4");
    EXPECT_EQ(encode.back(), "file:/t/-x:y.mp4");
    const std::string joined = [&] {
        std::string s;
        for (const auto& a : encode) s += a + " ";
        return s;
    }();
    EXPECT_NE(joined.find("-video_size 672x512 -framerate 70 -i pipe:0"), std::string::npos) << joined;
    EXPECT_NE(joined.find("-c:v libx264"), std::string::npos) << joined;
    const auto mux = capture::mux_args("/t/p.mp4", "/t/s.wav", "/o/a;rm -rf x.mp4");
    EXPECT_EQ(mux.back(), "file:/o/a;rm -rf x.mp4");
    EXPECT_NE(std::find(mux.begin(), mux.end(), "aac"), mux.end());
    // Other endings are left to ffmpeg's own choice of codecs.
    const auto webm = capture::encode_args(320, 200, 70, "/t/p.webm", "/o/v.webm");
    EXPECT_EQ(std::find(webm.begin(), webm.end(), "libx264"), webm.end());
}

TEST(CaptureFfmpeg, ChildGetsThePipeAndReportsItsStatus) {
    capture::child_process p;
    std::string error;
    char name[] = "/tmp/capture-child-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string out = std::string(name) + "/copy";
    ASSERT_TRUE(p.start("/bin/sh", {"-c", "cat > \"$0\"; exit 3", out}, true, error)) << error;
    const uint8_t data[] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(p.write(data, sizeof data));
    EXPECT_EQ(p.finish(), 3);
    std::ifstream f(out, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {}), std::vector<uint8_t>(data, data + 5));
    fs::remove_all(name);

    EXPECT_EQ(capture::run_and_wait("/nonexistent/program", {}, error), 127);
}

}  // namespace
