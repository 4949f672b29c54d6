// The capture tool's parts that need no show: the monitor picture composer, the command
// line, WAV cutting and the helpers around ffmpeg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg.h"
#include "frame_timing.h"
#include "kit/wav_file.h"
#include "options.h"
#include "platform/screen_layout.h"
#include "progress.h"
#include "platform/video.h"
#include "video_parts.h"
#include "wav_cut.h"
#include "yuv_picture.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// ---- Picture composer ------------------------------------------------------------------

// DAC entry i = (i & 63, (i * 3) & 63, 63 - (i & 63)); border register = `border`; frame
// byte (x, y) = (x + 7 y) & 255, so neighbouring rows and columns differ.
struct screen {
    // The palette and border colour go in through port writes, as a program would send them, so
    // the composers and dac_rgb read one and the same state.
    platform::vga_ports ports;
    // Rows are 320 bytes apart with no padding, which is what the index y * 320 + x below and in
    // at() relies on.
    std::vector<uint8_t> frame = std::vector<uint8_t>(platform::frame_bytes);

    explicit screen(uint8_t border) {
        // This sets the DAC write index to 0. The index moves on by itself after three writes to
        // 0x3C9, so the loop sends it just once.
        ports.out(0x3C8, 0);
        for (int i = 0; i < 256; ++i) {
            // Red, green and blue must come in this order. Entry 5, for example, becomes (5, 15,
            // 58). The colours repeat after 64 entries, so two frame bytes 64 apart look the same,
            // but neighbours 1 or 7 apart do not.
            ports.out(0x3C9, static_cast<uint8_t>(i & 63));
            ports.out(0x3C9, static_cast<uint8_t>((i * 3) & 63));
            ports.out(0x3C9, static_cast<uint8_t>(63 - (i & 63)));
        }
        // Reading 0x3DA resets the attribute controller's flip-flop, so the next write to 0x3C0 is
        // taken as an index and not as data.
        ports.in(0x3DA);
        // 0x31 is register 0x11, the border colour, with bit 5 set. That bit keeps the palette
        // connected to the display; without it the screen would be blanked.
        ports.out(0x3C0, 0x31);
        ports.out(0x3C0, border);
        // The cast wraps the sum at 256: the last pixel (319, 199) gives 319 + 1393 = 1712, stored
        // as 176.
        for (int y = 0; y < platform::frame_height; ++y)
            for (int x = 0; x < platform::frame_width; ++x)
                frame[static_cast<size_t>(y * 320 + x)] = static_cast<uint8_t>(x + 7 * y);
    }
    // The colour a picture should show for frame pixel (x, y), already widened to 8 bits a
    // channel. Tests compare it with what pixel() reads back.
    uint32_t at(int x, int y) const { return ports.dac_rgb(frame[static_cast<size_t>(y * 320 + x)]); }
};

// Packs three bytes as 0xRRGGBB, the form dac_rgb returns, so the two compare directly. `w` is the
// picture's own width in pixels; a wrong one reads from another row. Nothing here checks the
// range.
uint32_t pixel(const std::vector<uint8_t>& rgb, int w, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    return static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2];
}

// Works out the wanted colour of each pixel from the layout rule and compares the whole picture,
// so a shift of one row or column at any of the three scales shows up.
TEST(CaptureCompose, BorderedPictureMatchesTheMonitorLayoutAtEveryScale) {
    const screen s(5);
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        platform::compose(s.ports, s.frame.data(), scale, rgb, w, h, true);
        // The picture is 320 x 240 with 8 pixels of border on each side, hence 336 x 256 before
        // scaling. Sizes are asserted first because the loops below index `rgb` by them.
        ASSERT_EQ(w, 336 * scale);
        ASSERT_EQ(h, 256 * scale);
        ASSERT_EQ(rgb.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        const int edge = 8 * scale;
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= edge && x < w - edge && y >= edge && y < h - edge;
                // Columns are repeated `scale` times, while 200 frame rows spread over 240 * scale
                // picture rows, rounded down. At scale 2, inner rows 0 to 2 show frame row 0,
                // since 2 * 200 / 480 is 0, and inner row 3 shows row 1, since 600 / 480 is 1.
                const uint32_t want = inside ? s.at((x - edge) / scale, (y - edge) * 200 / (240 * scale))
                                             : s.ports.dac_rgb(5);
                // Each wrong pixel is counted, but just the first four are printed, so a picture
                // that is wrong all over does not flood the log. The check after the loops looks
                // at the total.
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
    // The last argument is false here, which leaves the border out: the size is 320 x 240 and
    // picture pixel (0, 0) is frame pixel (0, 0).
    platform::compose(s.ports, s.frame.data(), 1, rgb, w, h, false);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // Picture rows 0..6 show frame rows 0, 0, 1, 2, 3, 4, 5; row 239 shows row 199.
    const int source[] = {0, 0, 1, 2, 3, 4, 5};
    // The source row is r * 200 / 240 rounded down, so one row in six is a repeat: rows 0 and 1
    // both give 0, and row 6 gives 5.
    for (int r = 0; r < 7; ++r) EXPECT_EQ(pixel(rgb, w, 10, r), s.at(10, source[r])) << "row " << r;
    // 239 * 200 / 240 is 199 rounded down. Column 319 is used so that the very last frame byte is
    // the one checked.
    EXPECT_EQ(pixel(rgb, w, 319, 239), s.at(319, 199));
}

TEST(CaptureCompose, RawPictureIsTheFrameMemoryThroughTheWidenedPalette) {
    screen s(0);
    // 6-bit DAC values widen as (v << 2) | (v >> 4): 63 -> 255, 32 -> 130, 1 -> 4.
    s.ports.out(0x3C8, 9);
    // The three writes fill red, green and blue of entry 9 in turn, replacing the colour the
    // constructor gave it.
    for (uint8_t v : {63, 32, 1}) s.ports.out(0x3C9, v);
    // The constructor left 0 in the top left byte; 9 makes that pixel show the entry just changed.
    s.frame[0] = 9;
    std::vector<uint8_t> rgb;
    platform::compose_raw(s.ports, s.frame.data(), rgb);
    // The raw picture keeps the 320 x 200 frame as it is, with no stretching and no border: 64000
    // pixels of three bytes.
    ASSERT_EQ(rgb.size(), 64000u * 3);
    // 255, 130 and 4 in hexadecimal, with red in the highest byte.
    EXPECT_EQ(pixel(rgb, 320, 0, 0), 0xFF8204u);
    EXPECT_EQ(pixel(rgb, 320, 17, 3), s.at(17, 3));
    EXPECT_EQ(pixel(rgb, 320, 319, 199), s.at(319, 199));
}

// ---- Options ---------------------------------------------------------------------------

// What the command line reader gave and said.
struct parsed {
    std::optional<int> status;  // nothing: the capture runs
    std::string out, err;
};

// Runs the real command line reader on `args` and keeps what it prints. `args` is a copy, so the
// program name can be put in front as argv[0]. `o` belongs to the caller, who looks at the values
// afterwards.
parsed parse(std::vector<const char*> args, capture::options& o) {
    args.insert(args.begin(), "capture");
    parsed r;
    // Both streams are caught before the call and both are given back after it. Google Test allows
    // one capture per stream at a time, so a missing Get call would swallow later output and abort
    // the next capture.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.status = capture::parse(static_cast<int>(args.size()), args.data(), o);
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// Covers values given as the next argument and after an equals sign, the defaults, and the values
// the reader derives from others, such as frame numbers from times.
TEST(CaptureOptions, EveryOptionIsReadInBothForms) {
    capture::options o;
    parsed r = parse({"--data", "d", "--png=p", "--scale", "3", "--raw-size", "--wav", "a.wav", "--video=v.mkv",
                      "--polls", "p.txt", "--frames", "f.bin", "--every=5", "--scenes", "s.txt", "--from-frame", "10",
                      "--to-frame=20", "--key-at", "0", "--threads=3"},
                     o);
    // An empty status means the capture should go on. On failure the reader's own message is
    // shown.
    ASSERT_EQ(r.status, std::nullopt) << r.err;
    // A good command line prints nothing on either stream.
    EXPECT_EQ(r.err + r.out, "");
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
    // 0 is a valid frame for --key-at, which is why the default checked further down is -1 and not
    // 0.
    EXPECT_EQ(o.key_at, 0);
    EXPECT_EQ(o.threads, 3);
    // Both ends of the range belong to it: 10 and 20 are inside, 9 and 21 outside.
    EXPECT_FALSE(o.in_range(9));
    EXPECT_TRUE(o.in_range(10));
    EXPECT_TRUE(o.in_range(20));
    EXPECT_FALSE(o.in_range(21));

    capture::options defaults;
    ASSERT_EQ(parse({}, defaults).status, std::nullopt);
    EXPECT_EQ(defaults.data_dir, "");
    EXPECT_EQ(defaults.scale, 2);
    EXPECT_EQ(defaults.key_at, -1);
    // 0 lies outside the 1 to 16 that --threads accepts, so it can be told from any number a user
    // gives.
    EXPECT_EQ(defaults.threads, 0);
    EXPECT_FALSE(defaults.has_range());
    // Without a range, even a frame far beyond the show counts as inside.
    EXPECT_TRUE(defaults.in_range(1000000));
    // --help still answers when it follows other options. Its status is 0 and its text goes to
    // standard output, while mistakes give 1 and write to standard error.
    r = parse({"--wav", "x", "--help"}, defaults);
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 looks at the start of the text alone, so this is a prefix test.
    EXPECT_EQ(r.out.rfind("usage: capture [options]\n", 0), 0u) << r.out;
    EXPECT_EQ(defaults.fps, 70);
    EXPECT_EQ(defaults.jobs, 0);

    capture::options v;
    r = parse({"--video", "v.mp4", "--fps=60", "--size", "1080p", "--codec", "h265", "--crf=20", "--preset", "slow",
               "--jobs", "4", "--part", "7", "--no-sound", "--from", "1:30", "--to=1:45.5"},
              v);
    ASSERT_EQ(r.status, std::nullopt) << r.err;
    EXPECT_EQ(v.fps, 60);
    EXPECT_EQ(v.canvas_w, 1920);
    EXPECT_EQ(v.canvas_h, 1080);
    EXPECT_EQ(v.codec, "h265");
    EXPECT_EQ(v.crf, 20);
    EXPECT_EQ(v.preset, "slow");
    EXPECT_EQ(v.jobs, 4);
    EXPECT_EQ(v.part_seconds, 7);
    EXPECT_TRUE(v.no_sound);
    // 1:30 is 90 seconds and the show has 70 polls a second, so the first frame is 6300.
    EXPECT_EQ(v.from_frame, 90 * 70);             // the poll at 1:30 exactly
    // --to names a moment that is itself left out. 105.5 s * 70 is 7385, the first poll at or
    // after that time, so the last frame written is 7384.
    EXPECT_EQ(v.to_frame, (105500 * 70 + 999) / 1000 - 1);   // the last poll before 1:45.5
    capture::options l;
    r = parse({"--video", "a.mkv", "--lossless", "--size", "1000x600"}, l);
    ASSERT_EQ(r.status, std::nullopt) << r.err;
    EXPECT_TRUE(l.lossless);

    // The sound alone, the poster, the scene and the length, the limits and the outputs.
    capture::options a;
    r = parse({"--audio", "a.flac", "--title=T", "--sound-rate", "48000", "--thumbnail", "t.png", "--thumbnail-at",
               "0:02", "--scene", "3", "--seconds", "2.5", "--max-seconds", "60", "-n", "--force"},
              a);
    ASSERT_EQ(r.status, std::nullopt) << r.err;
    EXPECT_EQ(a.audio, "a.flac");
    EXPECT_EQ(a.title, "T");
    EXPECT_EQ(a.sound_rate, 48000);
    EXPECT_EQ(a.thumbnail, "t.png");
    // Two seconds at 70 polls a second.
    EXPECT_EQ(a.thumbnail_poll, 140);
    EXPECT_EQ(a.from_scene, 3);
    // Lengths are kept in milliseconds, so 2.5 seconds loses nothing. With --scene the start is
    // not known yet, so the length cannot be turned into a last frame here.
    EXPECT_EQ(a.seconds_ms, 2500);
    EXPECT_EQ(a.to_frame, -1);  // known once scene 3 starts
    EXPECT_EQ(a.max_seconds, 60);
    EXPECT_TRUE(a.no_clobber);
    EXPECT_TRUE(a.force);
    // --seconds from a known first frame: the last frame is known now.
    capture::options s;
    ASSERT_EQ(parse({"--from-frame", "10", "--seconds", "1"}, s).status, std::nullopt);
    // One second is 70 frames counted from frame 10, and both ends are included, so the last is
    // 79.
    EXPECT_EQ(s.to_frame, 10 + 70 - 1);
}

// Each mistake must give status 1 and one line that names the option and says what it wants. A
// change to a message in the reader needs the same change in the table.
TEST(CaptureOptions, BadCommandLinesNameTheOptionAndTheReason) {
    struct bad_case {
        std::vector<const char*> args;
        // A part of the message, found anywhere in it, so a row can leave out the words that come
        // before or after.
        const char* said;
    };
    // The rows sit at the edges of what is accepted. After a lone -- even --wav is a plain
    // argument. Signs, decimals and trailing letters are not whole numbers, and 99999999999 is
    // refused instead of wrapping round. 334x256 is 2 pixels narrower than the bordered picture.
    // GIF counts frame delays in hundredths of a second, so 30 frames a second is refused while 50
    // and 25 are offered.
    const bad_case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"show"}, "unknown argument 'show'"},
        {{"--", "--wav"}, "unknown argument '--wav'"},
        {{"--wav"}, "--wav needs a value (FILE)"},
        {{"--wav="}, "--wav needs a non-empty value"},
        {{"--scale", "0"}, "--scale needs a whole number from 1 to 16"},
        {{"--scale", "17"}, "--scale needs a whole number from 1 to 16"},
        {{"--scale", "+3"}, "--scale needs a whole number from 1 to 16"},
        {{"--scale", "3.0"}, "--scale needs a whole number from 1 to 16"},
        {{"--every", "0"}, "--every needs a whole number from 1 to 2147483647"},
        {{"--threads", "0"}, "--threads needs a whole number from 1 to 16"},
        {{"--threads", "17"}, "--threads needs a whole number from 1 to 16"},
        {{"--from-frame", "-1"}, "--from-frame needs a whole number from 0 to 2147483647"},
        {{"--key-at", "3x"}, "--key-at needs a whole number from 0 to 2147483647"},
        {{"--to-frame", "99999999999"}, "--to-frame needs a whole number from 0 to 2147483647"},
        {{"--raw-size=1"}, "--raw-size takes no value"},
        {{"--from-frame", "10", "--to-frame", "9"}, "--to-frame 9 is before --from-frame 10"},
        {{"--from", "1:00", "--to", "0:59"}, "--to is not after --from"},
        {{"--from", "1:60"}, "--from needs a time such as 90, 1:30 or 1:30.25"},
        {{"--to", "0"}, "--to 0 leaves no frame to write"},
        {{"--seconds", "0"}, "--seconds needs a length such as 10, 2.5 or 1:30"},
        {{"--from", "5", "--from-frame", "3"}, "give --from or --from-frame, not both"},
        {{"--scene", "2", "--from", "5"}, "give --scene or --from/--from-frame, not both"},
        {{"--seconds", "5", "--to-frame", "3"}, "give --seconds or --to/--to-frame, not both"},
        {{"--fps", "71", "--video", "v.mp4"}, "--fps needs a whole number from 1 to 70"},
        {{"--fps", "60"}, "need --video"},
        {{"--size", "1080"}, "--size needs WxH (even numbers, at most 7680 x 4320 pixels)"},
        {{"--size", "334x256"}, "smaller than the picture"},
        {{"--size", "720p", "--scale", "2"}, "--size or --scale, not both"},
        {{"--size", "720p", "--raw-size"}, "does not go with --raw-size"},
        {{"--video", "v.mp4", "--codec", "mpeg2"}, "--codec needs h264, h265, vp9 or av1"},
        {{"--video", "v.mp4", "--crf", "52"}, "--crf 52 is above 51, the most for h264"},
        {{"--video", "v.mp4", "--preset", "quick"}, "--preset 'quick' is not a preset of h264"},
        {{"--video", "v.webm", "--preset", "9"}, "not a preset of vp9 (a number from 0 to 8)"},
        {{"--video", "v.webm", "--codec", "h264"}, "a .webm file holds vp9 or av1"},
        {{"--video", "v.mp4", "--lossless"}, "--lossless writes Matroska"},
        {{"--video", "v.mkv", "--lossless", "--crf", "3"}, "--lossless chooses its own codec"},
        {{"--video", "v.avi", "--crf", "3"}, "need --codec for a .avi file"},
        {{"--video", "v.gif", "--crf", "3"}, "a .gif file has its own codec"},
        {{"--video", "v.gif", "--fps", "30"}, "give --fps 50, 25, 20, 10 or another divisor of 100"},
        {{"--video", "v.mp4", "--sound-rate", "32000"}, "--sound-rate needs 44100 or 48000"},
        {{"--video", "v.mp4", "--sound-rate", "44800"}, "--sound-rate needs 44100 or 48000"},
        {{"--sound-rate", "48000"}, "--sound-rate needs --video or --audio"},
        {{"--audio", "a.wav"}, "--audio writes FLAC, Opus or MP3"},
        {{"--thumbnail", "t.jpg"}, "--thumbnail writes a PNG picture"},
        {{"--thumbnail-at", "5"}, "--thumbnail-at needs --thumbnail"},
        {{"--no-sound"}, "need --video"},
        {{"--size", "16384x16384"}, "at most 7680 x 4320 pixels"},
        {{"--size", "7680x4322"}, "at most 7680 x 4320 pixels"},
    };
    for (const bad_case& c : cases) {
        // New options for each row, so a value read by one row cannot clash with the next.
        capture::options o;
        const parsed r = parse(c.args, o);
        EXPECT_EQ(r.status, 1) << c.said;
        // One line in the form every tool's mistakes take, then the way to the help.
        const std::string help = "\nTry 'capture --help'.\n";
        EXPECT_EQ(r.err.rfind("capture: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << "got: " << r.err;
        // `help` begins with the newline that ends the message. If the first newline in the text
        // sits exactly help.size() from its end, the message itself is a single line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - help.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.find('\n')), help) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The video's rate when --fps does not say: 60 for the sizes video sites play, 25 for a
// GIF, 70 otherwise; --fps always wins.
TEST(CaptureOptions, VideoRateFollowsTheSizeAndTheFormat) {
    struct rate_case {
        std::vector<const char*> args;
        int fps;
    };
    // 3840x2160 written as numbers is treated like a named size, while 1000x800 keeps 70. The last
    // row has no video, so its size does not change the rate.
    const rate_case cases[] = {
        {{"--video", "v.mp4"}, 70},
        {{"--video", "v.mp4", "--size", "1080p"}, 60},
        {{"--video", "v.mp4", "--size", "3840x2160"}, 60},
        {{"--video", "v.mp4", "--size", "1000x800"}, 70},
        {{"--video", "v.mp4", "--size", "1080p", "--fps", "70"}, 70},
        {{"--video", "v.gif"}, 25},
        {{"--video", "v.gif", "--fps", "50"}, 50},
        {{"--png", "p", "--size", "1080p"}, 70},
    };
    for (const rate_case& c : cases) {
        capture::options o;
        const parsed r = parse(c.args, o);
        ASSERT_EQ(r.status, std::nullopt) << r.err;
        // args[1] exists in every row. args[3] is read just for the longer rows.
        EXPECT_EQ(o.fps, c.fps) << c.args[1] << " " << (c.args.size() > 3 ? c.args[3] : "");
    }
}

// The progress line keeps what matters most when the terminal is narrow.
TEST(CaptureProgress, LineFitsAndLeavesOutWhatMattersLeast) {
    // The number beside each text is its weight: the higher it is, the sooner the piece gets a
    // place. The order in the list is the order on the line, whatever the weights.
    const std::vector<capture::progress_piece> pieces = {
        {"capture:", 100}, {" 45% encoded", 90}, {"1:22.10 of 3:02.87 played", 80}, {"12 s left", 70},
        {"2.1x real time", 50}, {"5600 frames", 40}, {"position 5 row 12", 20}};
    EXPECT_EQ(capture::fit_progress(pieces, 200),
              "capture:  45% encoded, 1:22.10 of 3:02.87 played, 12 s left, 2.1x real time, 5600 frames, position 5 row 12");
    // The pieces up to "2.1x real time" take 75 characters. The next one would need 13 more, and
    // 88 is over 79.
    EXPECT_EQ(capture::fit_progress(pieces, 79),
              "capture:  45% encoded, 1:22.10 of 3:02.87 played, 12 s left, 2.1x real time");
    // A piece that does not fit is passed over and lighter ones are still tried. "capture:  45%
    // encoded" takes 21 characters; the played time would make it 48, but "12 s left" makes 32 and
    // gets in, though its weight is lower.
    EXPECT_EQ(capture::fit_progress(pieces, 40), "capture:  45% encoded, 12 s left");
    // When even the first piece is too wide, it is cut to the width.
    EXPECT_EQ(capture::fit_progress(pieces, 6), "captur");
    // The full line is 107 characters long, so these widths run from almost nothing to more than
    // enough.
    for (int width = 1; width < 130; ++width) EXPECT_LE(capture::fit_progress(pieces, width).size(), size_t(width));
}

// ---- Frame rates, times and sizes -----------------------------------------------------

// Video frame j at rate R shows poll floor(70 j / R); a poll is dropped when no frame shows
// it. Checked against the direct computation for every rate and the polls of a long show.
TEST(CaptureTiming, EachPollGoesToTheFirstVideoFrameAtOrAfterIt) {
    // About 186 seconds at 70 polls a second.
    constexpr int64_t polls = 13000;
    for (int fps = 1; fps <= 70; ++fps) {
        // -1 stands for a poll that no video frame shows, the same value video_frame_of_poll is
        // expected to return for a dropped poll.
        std::vector<int64_t> shown_in(polls, -1);
        // Stops at the first video frame whose poll lies past the range, which keeps each index
        // into `shown_in` valid.
        for (int64_t j = 0; capture::poll_of_video_frame(j, fps) < polls; ++j) {
            const int64_t k = capture::poll_of_video_frame(j, fps);
            // k / 70 <= j / fps < (k + 1) / 70
            ASSERT_LE(k * fps, j * 70);
            ASSERT_LT(j * 70, (k + 1) * fps);
            // Rates go no higher than 70, so each video frame moves on by at least one poll and no
            // poll can be shown twice.
            ASSERT_EQ(shown_in[static_cast<size_t>(k)], -1) << "two frames show poll " << k << " at " << fps;
            shown_in[static_cast<size_t>(k)] = j;
        }
        // Checks the reverse mapping against the table just built, dropped polls included.
        for (int64_t k = 0; k < polls; ++k)
            ASSERT_EQ(capture::video_frame_of_poll(k, fps), shown_in[static_cast<size_t>(k)]) << k << " at " << fps;
    }
    // At 60 frames a second the dropped polls are those with k mod 7 = 6; at 70 none.
    for (int64_t k = 0; k < polls; ++k) {
        // Video frame 5 shows poll 5 (350 / 60 rounded down) and frame 6 shows poll 7, so poll 6
        // is dropped. The pattern then repeats every 7 polls.
        ASSERT_EQ(capture::video_frame_of_poll(k, 60) < 0, k % 7 == 6) << k;
        ASSERT_EQ(capture::video_frame_of_poll(k, 70), k);
    }
}

TEST(CaptureTiming, TimesAndSizesAreReadAsWritten) {
    struct time_case {
        const char* text;
        int64_t ms;   // -1: not a time
    };
    // 1:02:03.004 is 3600 + 120 + 3 seconds and 4 ms, or 3723004. The refused rows include one
    // digit after a colon, 60 seconds, four decimals, an empty part and a sign.
    for (const time_case c : {time_case{"90", 90000}, {"1:30", 90000}, {"1:30.25", 90250}, {"0.5", 500},
                              {"1:02:03.004", 3723004}, {"0:05", 5000}, {"1:5", -1}, {"1:60", -1}, {"", -1},
                              {"1.2345", -1}, {"-3", -1}, {"1:30:", -1}, {"1::30", -1}, {"2x", -1}}) {
        int64_t ms = -1;
        EXPECT_EQ(capture::parse_time(c.text, ms), c.ms >= 0) << c.text;
        // The value is looked at just for accepted texts; a refused one promises nothing about
        // `ms`.
        if (c.ms >= 0) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
    // 1000 ms falls exactly on poll 70. One millisecond later that poll is already past, so the
    // result rounds up to 71.
    EXPECT_EQ(capture::first_poll_at(1000), 70);
    EXPECT_EQ(capture::first_poll_at(1001), 71);

    struct size_case {
        const char* text;
        int w, h;         // 0: not a size
        int scale, x, y;  // where the picture goes
    };
    // The picture takes the largest whole scale of 336 x 256 that fits and is centred. For 1080p,
    // 1920 / 336 gives 5 and 1080 / 256 gives 4, so the scale is 4, the picture is 1344 x 1024 and
    // its corner is at (288, 28). An odd width, a capital X and "4k" are refused.
    for (const size_case c : {size_case{"720p", 1280, 720, 2, 304, 104}, {"1080p", 1920, 1080, 4, 288, 28},
                              {"1440p", 2560, 1440, 5, 440, 80}, {"2160p", 3840, 2160, 8, 576, 56},
                              {"336x256", 336, 256, 1, 0, 0}, {"1000x600", 1000, 600, 2, 164, 44},
                              {"700x512", 700, 512, 2, 14, 0}, {"1081x1080", 0, 0, 0, 0, 0}, {"x", 0, 0, 0, 0, 0},
                              {"1920X1080", 0, 0, 0, 0, 0}, {"4k", 0, 0, 0, 0, 0}}) {
        int w = 0, h = 0;
        EXPECT_EQ(capture::parse_size(c.text, w, h), c.w > 0) << c.text;
        // A refused text has no size to place.
        if (c.w == 0) continue;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        const capture::placement p = capture::fit_picture(w, h);
        EXPECT_EQ(p.scale, c.scale) << c.text;
        EXPECT_EQ(p.x, c.x) << c.text;
        EXPECT_EQ(p.y, c.y) << c.text;
    }
    // 335 is one pixel too narrow for scale 1, and scale 0 tells the caller that nothing fits.
    EXPECT_EQ(capture::fit_picture(335, 1000).scale, 0);
}

// The 4:2:0 planes hold, pixel for pixel, the RGB composer's picture converted: Y per pixel,
// Cb and Cr the rounded means of each 2 x 2 block; black around the picture on a canvas.
TEST(CaptureCompose, YuvPlanesAreTheRgbPictureConverted) {
    const screen s(5);
    struct layout_case {
        // The values are the raw flag, the scale, the canvas width and height, and the picture's
        // corner. A canvas of 0 x 0 means the output is just the picture.
        capture::picture_layout layout;
        int pic_x, pic_y;
    };
    // In the second row the picture is 1008 x 768 at scale 3, which leaves 96 pixels on the left
    // and right of a 1200 x 800 canvas and 16 above and below.
    const layout_case cases[] = {{{false, 2, 0, 0, 0, 0}, 0, 0},
                                 {{false, 3, 1200, 800, 96, 16}, 96, 16},
                                 {{true, 1, 0, 0, 0, 0}, 0, 0}};
    for (const layout_case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.layout.scale) + (c.layout.raw ? " raw" : ""));
        std::vector<uint8_t> rgb, rows, yuv, scratch;
        int pw = 0, ph = 0;
        // Builds the reference picture with the RGB composer that suits the layout. `pw` and `ph`
        // are its size without any canvas, and the conversion below uses them to tell picture from
        // surround.
        if (c.layout.raw) {
            platform::compose_raw(s.ports, s.frame.data(), rgb);
            pw = 320;
            ph = 200;
        } else {
            platform::compose(s.ports, s.frame.data(), c.layout.scale, rgb, pw, ph, true);
        }
        capture::compose_yuv420(c.layout, s.ports, s.frame.data(), rows, yuv);
        int w = 0, h = 0;
        capture::output_size(c.layout, w, h);
        // One byte of Y per pixel plus two planes of a quarter that size. At 672 x 512 that is
        // 344064 + 2 * 86016 = 516096 bytes.
        ASSERT_EQ(yuv.size(), static_cast<size_t>(w * h * 3 / 2));
        // Gives the expected Y, Cb and Cr of one output pixel, going through the RGB picture and
        // not through the code under test.
        auto convert = [&](int x, int y, uint8_t out[3]) {
            const int px = x - c.pic_x, py = y - c.pic_y;
            // Outside the picture the canvas is black, which in limited range is Y 16 with both
            // colour values at their neutral 128, not three zeros.
            if (px < 0 || py < 0 || px >= pw || py >= ph) {
                out[0] = 16;
                out[1] = out[2] = 128;
                return;
            }
            const uint32_t v = pixel(rgb, pw, px, py);
            capture::bt709_limited(static_cast<int>(v >> 16), static_cast<int>(v >> 8 & 255), static_cast<int>(v & 255),
                                   out[0], out[1], out[2]);
        };
        // The planes follow one another without gaps: Y, then Cb, then Cr.
        const uint8_t* cb = yuv.data() + w * h;
        const uint8_t* cr = cb + w * h / 4;
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 2) {
                int sum_b = 0, sum_r = 0;
                // `d` walks the 2 x 2 block: d % 2 is the column and d / 2 the row. Y is checked
                // for each of the four pixels, while Cb and Cr are summed for the one value they
                // share.
                for (int d = 0; d < 4; ++d) {
                    uint8_t v[3];
                    convert(x + d % 2, y + d / 2, v);
                    ASSERT_EQ(yuv[static_cast<size_t>((y + d / 2) * w + x + d % 2)], v[0]) << x << "," << y;
                    sum_b += v[1];
                    sum_r += v[2];
                }
                // The colour planes are half as wide and half as high, so their rows are w / 2
                // bytes apart.
                const size_t at = static_cast<size_t>(y / 2 * (w / 2) + x / 2);
                // Adding 2 before the shift rounds to the nearest value: a sum of 513 gives 128
                // and 514 gives 129. The mean is taken over converted values, not over RGB.
                ASSERT_EQ(cb[at], (sum_b + 2) >> 2) << x << "," << y;
                ASSERT_EQ(cr[at], (sum_r + 2) >> 2) << x << "," << y;
            }
    }
    // White, black and pure red land on their BT.709 limited-range values.
    uint8_t y, u, v;
    capture::bt709_limited(255, 255, 255, y, u, v);
    EXPECT_EQ((std::vector<int>{y, u, v}), (std::vector<int>{235, 128, 128}));
    capture::bt709_limited(0, 0, 0, y, u, v);
    EXPECT_EQ((std::vector<int>{y, u, v}), (std::vector<int>{16, 128, 128}));
    // Red has a weight of 0.2126 in BT.709, so Y is 16 + 219 * 0.2126 = 62.56, rounded to 63. Cr
    // reaches 240, the top of its range.
    capture::bt709_limited(255, 0, 0, y, u, v);
    EXPECT_EQ((std::vector<int>{y, u, v}), (std::vector<int>{63, 102, 240}));
}

// ---- WAV cutting -----------------------------------------------------------------------

class CaptureWav : public ::testing::Test {
protected:
    // Writes the input for the cutting tests. Each frame holds its own number, so a cut that
    // starts a frame too early or late has different bytes.
    void SetUp() override {
        // 1000 stereo frames: left = i, right = -i.
        kit::wav_file w;
        ASSERT_TRUE(w.open((dir_ + "/in.wav").c_str(), 44100, 2));
        std::vector<int16_t> samples;
        for (int i = 0; i < 1000; ++i) {
            samples.push_back(static_cast<int16_t>(i));
            samples.push_back(static_cast<int16_t>(-i));
        }
        // The count is in stereo frames, so 1000 here stands for the 2000 values in `samples`.
        w.write(samples.data(), 1000);
        w.finish();
    }

    // Reads a whole file from the test's folder. A file that cannot be opened gives an empty
    // vector, which the size checks then catch.
    std::vector<uint8_t> bytes(const std::string& name) {
        std::ifstream f(dir_ + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    // Reads four bytes with the lowest first, the order WAV files use. The top byte is cast before
    // its shift so that it does not run into the sign bit of an int. The caller must make sure
    // that at + 3 is inside `b`.
    static uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }
    // Must stay above `dir_`, which is initialised from it; members are built in the order they
    // are declared.
    temp_folder folder_{"capture-wav"};
    const std::string dir_ = folder_.dir();
};

TEST_F(CaptureWav, CutKeepsTheFormatAndExactlyTheFramesAsked) {
    std::string error;
    // Start and length are counted in frames: 50 frames from frame 100 on.
    ASSERT_TRUE(capture::cut_wav(dir_ + "/in.wav", dir_ + "/out.wav", 100, 50, error)) << error;
    const std::vector<uint8_t> in = bytes("in.wav"), out = bytes("out.wav");
    // Asserted and not just expected, because the comparisons below take slices out of `out`.
    ASSERT_EQ(out.size(), 44u + 50 * 4);
    // Same format chunk; sizes for 50 frames of 4 bytes.
    EXPECT_EQ(std::vector<uint8_t>(in.begin() + 8, in.begin() + 36), std::vector<uint8_t>(out.begin() + 8, out.begin() + 36));
    // Bytes 40 to 43 hold the size of the sample data: 50 frames of 4 bytes.
    EXPECT_EQ(get32(out, 40), 200u);
    // The size at byte 4 leaves out the first 8 bytes of the file: 36 bytes of remaining header
    // plus 200 of sound.
    EXPECT_EQ(get32(out, 4), 236u);
    // The header is 44 bytes and 100 frames take 400, so the wanted sound lies at 444 to 643 in
    // the input.
    EXPECT_EQ(std::vector<uint8_t>(in.begin() + 44 + 400, in.begin() + 44 + 600),
              std::vector<uint8_t>(out.begin() + 44, out.end()));
}

TEST_F(CaptureWav, CutPastTheEndIsClampedAndBadInputIsNamed) {
    std::string error;
    // Frames 990 to 999 are all that is left, so 10 are written although 500 were asked for.
    ASSERT_TRUE(capture::cut_wav(dir_ + "/in.wav", dir_ + "/tail.wav", 990, 500, error)) << error;
    EXPECT_EQ(bytes("tail.wav").size(), 44u + 10 * 4);
    // A start past the end is no error: the result is a valid file with a header and no sound.
    ASSERT_TRUE(capture::cut_wav(dir_ + "/in.wav", dir_ + "/none.wav", 5000, 10, error)) << error;
    EXPECT_EQ(bytes("none.wav").size(), 44u);

    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before cut_wav opens the file.
    std::ofstream(dir_ + "/text.wav") << "not a sound file at all, just text";
    EXPECT_FALSE(capture::cut_wav(dir_ + "/text.wav", dir_ + "/x.wav", 0, 1, error));
    EXPECT_NE(error.find("text.wav\" is not a WAV file"), std::string::npos) << error;
    EXPECT_FALSE(capture::cut_wav(dir_ + "/missing.wav", dir_ + "/x.wav", 0, 1, error));
    EXPECT_NE(error.find("cannot open \"" + dir_ + "/missing.wav\""), std::string::npos) << error;
    // The input is good this time, so the message has to name the output that could not be made.
    EXPECT_FALSE(capture::cut_wav(dir_ + "/in.wav", dir_ + "/no/such/dir/x.wav", 0, 1, error));
    EXPECT_NE(error.find("no/such/dir/x.wav"), std::string::npos) << error;
}

// ---- ffmpeg helpers --------------------------------------------------------------------

TEST(CaptureFfmpeg, EndingsAndProgramLookUp) {
    // The ending comes back in lower case, so later comparisons need one spelling.
    EXPECT_EQ(capture::ending_of("show.MP4"), "mp4");
    // A dot in a folder's name does not count; the file itself has no ending.
    EXPECT_EQ(capture::ending_of("/a.b/show"), "");
    EXPECT_EQ(capture::ending_of("show."), "");
    // A leading dot makes a hidden name, not an ending.
    EXPECT_EQ(capture::ending_of("dir/.hidden"), "");
    EXPECT_EQ(capture::ending_of("x.tar.mkv"), "mkv");

    // Folders are tried in order and one that does not exist is passed over.
    EXPECT_EQ(capture::find_in_path("sh", "/nonexistent:/bin:/usr/bin"), "/bin/sh");
    EXPECT_EQ(capture::find_in_path("no-such-program-here", "/bin:/usr/bin"), "");
    // getenv returns null when PATH is not set, and the look-up must then find nothing instead of
    // failing.
    EXPECT_EQ(capture::find_in_path("sh", nullptr), "");
}

// Puts a space after each argument, the last included, so exact comparisons need that space too.
// The text is meant for searching, not for running.
std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += a + " ";
    return s;
}

TEST(CaptureFfmpeg, NamesReachFfmpegAsFilesAndEachCodecGetsItsInput) {
    capture::encoding e;
    e.codec = capture::default_codec("mp4");
    e.fps = 60;
    e.w = 1920;
    e.h = 1080;
    e.key_interval = 120;
    const auto h264 = capture::encode_args(e, "/t/-x:y.mp4");
    // The output comes last. The file: prefix stops ffmpeg from taking what stands before the
    // colon as the name of a protocol.
    EXPECT_EQ(h264.back(), "file:/t/-x:y.mp4");
    const std::string text = joined(h264);
    // 4:2:0 planes in, tagged BT.709; the upload defaults.
    EXPECT_NE(text.find("-pix_fmt yuv420p -colorspace bt709"), std::string::npos) << text;
    // Raw pictures carry no header, so size and rate have to be given as input options, before -i.
    EXPECT_NE(text.find("-video_size 1920x1080 -framerate 60 -i pipe:0"), std::string::npos) << text;
    EXPECT_NE(text.find("-c:v libx264 -pix_fmt yuv420p"), std::string::npos) << text;
    // `e` has had neither crf nor preset set so far, so these values are the codec's defaults.
    EXPECT_NE(text.find("-preset superfast -crf 16"), std::string::npos) << text;
    EXPECT_NE(text.find("-g 120"), std::string::npos) << text;

    // The same `e` is used again with another codec, so the key interval is still 120. It must not
    // reach ffv1, which gets RGB and no -g.
    e.codec = capture::find_codec("ffv1");
    const std::string ffv1 = joined(capture::encode_args(e, "/t/p.nut"));
    EXPECT_NE(ffv1.find("-pix_fmt rgb24"), std::string::npos) << ffv1;
    EXPECT_NE(ffv1.find("-c:v ffv1"), std::string::npos) << ffv1;
    EXPECT_EQ(ffv1.find("-g 120"), std::string::npos) << ffv1;
    EXPECT_FALSE(capture::takes_yuv420(e.codec));

    e.codec = capture::find_codec("av1");
    // Values set by the caller take the place of the codec's defaults checked above.
    e.crf = 30;
    e.preset = "10";
    EXPECT_NE(joined(capture::encode_args(e, "/t/p.mp4")).find("-c:v libsvtav1 -pix_fmt yuv420p"), std::string::npos);
    EXPECT_NE(joined(capture::encode_args(e, "/t/p.mp4")).find("-preset 10 -crf 30"), std::string::npos);

    // Other endings are left to ffmpeg's own choice of codecs, from RGB.
    EXPECT_EQ(capture::default_codec("avi"), nullptr);
    // A null codec is valid and means that no -c:v is given. The pictures then go in as RGB.
    e.codec = nullptr;
    const std::string other = joined(capture::encode_args(e, "/t/p.avi"));
    EXPECT_EQ(other.find("-c:v"), std::string::npos) << other;
    EXPECT_NE(other.find("-pix_fmt rgb24"), std::string::npos) << other;

    // The join copies the picture and an encoded sound, and encodes a WAV file.
    const auto join = capture::join_args("/t/list", "/t/s.m4a", "/o/a;rm -rf x.mp4", capture::find_codec("h265"));
    // The semicolon and the spaces stay part of one list element, unchanged.
    EXPECT_EQ(join.back(), "file:/o/a;rm -rf x.mp4");
    EXPECT_NE(joined(join).find("-f concat -safe 0 -i file:/t/list"), std::string::npos) << joined(join);
    // The hvc1 tag goes with H.265; Apple's players expect it in MP4 files.
    EXPECT_NE(joined(join).find("-c:v copy -c:a copy -tag:v hvc1"), std::string::npos) << joined(join);
    // With a WAV input there is no -c:a at all, so the sound is not copied and ffmpeg picks an
    // encoder that suits the file.
    EXPECT_EQ(joined(capture::join_args("/t/l", "/t/s.wav", "/o/v.avi", nullptr)).find("-c:a"), std::string::npos);
    // A GIF: RGB in, one palette made from every frame.
    e.codec = capture::default_codec("gif");
    ASSERT_NE(e.codec, nullptr);
    const std::string gif = joined(capture::encode_args(e, "/t/p.gif"));
    EXPECT_NE(gif.find("-pix_fmt rgb24"), std::string::npos) << gif;
    EXPECT_NE(gif.find("palettegen"), std::string::npos) << gif;

    std::vector<std::string> sound;
    std::string ending;
    // With true the sound for .mkv is kept lossless as FLAC. `ending` is the ending of the sound
    // file made before the join.
    ASSERT_TRUE(capture::sound_codec("v.mkv", true, sound, ending));
    EXPECT_EQ(ending, "flac");
    ASSERT_TRUE(capture::sound_codec("v.webm", false, sound, ending));
    EXPECT_EQ(ending, "ogg");
    ASSERT_TRUE(capture::sound_codec("v.MOV", false, sound, ending));
    // `sound` has been through two earlier calls, so an exact match also shows that each call
    // replaces the list instead of adding to it.
    EXPECT_EQ(joined(sound), "-c:a aac -aac_coder fast -b:a 320k ");
    // A GIF has no sound, which is reported by false and not by an empty list.
    EXPECT_FALSE(capture::sound_codec("v.gif", false, sound, ending));

    // A concat list names any file as it is: a quote closes, is escaped and reopens.
    EXPECT_EQ(capture::concat_line("/t/it's.mp4"), "file '/t/it'\\''s.mp4'\n");
}

TEST(CaptureFfmpeg, ChildGetsThePipeAndReportsItsStatus) {
    capture::child_process p;
    std::string error;
    const temp_folder folder("capture-child");
    const std::string out = folder.at("copy");
    // The shell takes the argument after the script as $0, so the path needs no quoting in the
    // script. cat copies the pipe until it ends, and 3 is a status that would not come about by
    // chance.
    ASSERT_TRUE(p.start("/bin/sh", {"-c", "cat > \"$0\"; exit 3", out}, true, error)) << error;
    const uint8_t data[] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(p.write(data, sizeof data));
    // cat ends when its input does, so finish has to close the pipe before it waits. The file is
    // read after this, when it is complete.
    EXPECT_EQ(p.finish(), 3);
    std::ifstream f(out, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {}), std::vector<uint8_t>(data, data + 5));

    // 127 is also what a shell gives for a command it cannot find.
    EXPECT_EQ(capture::run_and_wait("/nonexistent/program", {}, error), 127);
}

// A child that never answers: the wait ends at its bound, or when told to give up, and
// the child is gone either way.
TEST(CaptureFfmpeg, WaitsOnAChildAreBoundedAndCanBeGivenUp) {
    // Runs the same child twice: once stopped by the time limit and once by the callback, with no
    // limit set by the test.
    for (const bool by_time : {true, false}) {
        SCOPED_TRACE(by_time ? "time bound" : "given up");
        capture::wait_rules rules;
        // Taken before the child starts, since the callback measures its 300 ms from here.
        const auto start = std::chrono::steady_clock::now();
        if (by_time) rules.timeout_ms = 300;
        else rules.give_up = [start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); };
        std::string error, output;
        // A program that ignores SIGTERM: only SIGKILL ends it.
        const int status = capture::run_and_wait("/bin/sh", {"-c", "trap '' TERM; echo hello; sleep 30"}, error,
                                                 &output, rules);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // -1 cannot be mistaken for an exit status, which runs from 0 to 255.
        EXPECT_EQ(status, -1);
        // Far below the child's 30 seconds of sleep, yet with room for a slow machine.
        EXPECT_LT(seconds, 5.0);
        // What the child wrote before it was stopped is still handed over.
        EXPECT_EQ(output, "hello\n");
        // The limit of 300 ms appears as 1 s, because the message rounds up to whole seconds.
        EXPECT_NE(error.find(by_time ? "did not answer within 1 s" : "was stopped"), std::string::npos) << error;
    }
}

}  // namespace
