// Captured PNG frames: the screen encoded as a palette picture where its colours fit, as
// RGB where they do not, always decoding to the pixels the picture composer makes; and a
// capture of the project's show decoding to the pixels its frames have always had.
#include <gtest/gtest.h>
#include <libpng16/png.h>   // libpng; "png.h" is the tools' own writer
#include <zlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/video.h"
#include "png_queue.h"

namespace {

namespace fs = std::filesystem;

struct decoded {
    bool ok = false;
    int w = 0, h = 0;
    int colour_type = -1;   // from IHDR
    std::vector<uint8_t> rgb;
};

decoded decode(const std::vector<uint8_t>& file) {
    decoded d;
    if (file.size() < 26) return d;
    d.colour_type = file[25];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return d;
    image.format = PNG_FORMAT_RGB;
    d.w = static_cast<int>(image.width);
    d.h = static_cast<int>(image.height);
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    d.ok = png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return d;
}

void set_ports(platform::vga_ports& ports, const uint8_t dac[256][3], uint8_t border) {
    ports.out(0x3C8, 0);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) ports.out(0x3C9, dac[i][c]);
    ports.in(0x3DA);
    ports.out(0x3C0, 0x31);
    ports.out(0x3C0, border);
}

struct screen_case {
    const char* name;
    capture::picture_layout layout;
    int frame_colours;   // the frame uses indices 0 .. frame_colours - 1 (1..256)
    bool black_in_dac;   // one of the used entries is black
    int colour_type;     // 3: palette, 2: RGB
};

TEST(png_frames, decode_to_the_composed_pixels_for_every_layout) {
    const screen_case cases[] = {
        {"scale 1", {false, 1}, 40, false, 3},
        {"scale 2", {false, 2}, 189, false, 3},
        {"scale 3, every index", {false, 3}, 256, false, 3},
        {"raw", {true, 2}, 18, false, 3},
        // On a canvas the black around the picture takes a black entry, or an unused one.
        {"canvas, black entry", {false, 2, 1280, 720, 304, 104}, 256, true, 3},
        {"canvas, free entry", {false, 2, 1280, 720, 304, 104}, 255, false, 3},
        {"raw on a canvas (the canvas lays out the 4:3 picture)", {true, 2, 800, 600, 64, 44}, 100, false, 3},
        // All 256 shown and none black: 257 colours, more than a palette holds.
        {"canvas, no room", {false, 1, 400, 300, 32, 22}, 256, false, 2},
    };
    std::mt19937 random(7);
    for (const screen_case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t dac[256][3];
        for (auto& entry : dac)
            for (uint8_t& v : entry) v = static_cast<uint8_t>(1 + random() % 63);   // never black
        if (c.black_in_dac) dac[c.frame_colours / 2][0] = dac[c.frame_colours / 2][1] = dac[c.frame_colours / 2][2] = 0;
        std::vector<uint8_t> frame(platform::frame_bytes);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(i < 256 ? i % c.frame_colours : random() % c.frame_colours);
        // Runs along the rows, as a drawn frame has them.
        for (size_t i = 256; i + 8 < frame.size(); i += 8)
            if (random() % 2) std::fill(frame.begin() + i, frame.begin() + i + 8, frame[i]);
        platform::vga_ports ports;
        set_ports(ports, dac, static_cast<uint8_t>(c.frame_colours - 1));

        std::vector<uint8_t> scratch, want;
        capture::compose_output(c.layout, ports, frame.data(), scratch, want);
        int w = 0, h = 0;
        capture::output_size(c.layout, w, h);

        png::encoder encoder(6);
        capture::screen_scratch buffers;
        const decoded got = decode(capture::screen_png(encoder, c.layout, ports, frame.data(), buffers));
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.colour_type, c.colour_type);
        EXPECT_EQ(got.w, w);
        EXPECT_EQ(got.h, h);
        EXPECT_TRUE(got.rgb == want);
    }
}

TEST(png_frames, an_encoder_used_again_gives_the_same_bytes_as_a_new_one) {
    std::vector<uint8_t> a(64 * 48 * 3), b(64 * 48);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7 / 5);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i / 64 % 3);
    const uint8_t palette[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    png::encoder used(6);
    used.rgb(64, 48, a.data());
    const std::vector<uint8_t> second = used.indexed(64, 48, b.data(), palette, 3);
    png::encoder fresh(6);
    EXPECT_EQ(second, fresh.indexed(64, 48, b.data(), palette, 3));
    const decoded d = decode(second);
    ASSERT_TRUE(d.ok);
    for (size_t i = 0; i < b.size(); ++i)
        ASSERT_EQ(d.rgb[i * 3 + 2], palette[b[i] * 3 + 2]) << i;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Frames of the greetings scene as the show has always shown them: the CRC-32 of each
// picture's RGB pixels at the default scale, from the writer before palette pictures.
TEST(png_frames, the_shows_frames_decode_to_the_pixels_they_always_had) {
    char name[] = "/tmp/png-frames-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string dir = name;
    const std::string command = std::string(CAPTURE_PROGRAM) + " --data " + PROJECT_DATA + " --png " + dir +
                                "/f --from-frame 10500 --to-frame 10502 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const struct {
        const char* file;
        uint32_t crc;
    } frames[] = {{"frame-010500.png", 0xcf34a3d4}, {"frame-010501.png", 0x915a936f}, {"frame-010502.png", 0xccdfdd6b}};
    for (const auto& f : frames) {
        const decoded d = decode(read_bytes(dir + "/f/" + f.file));
        ASSERT_TRUE(d.ok) << f.file;
        EXPECT_EQ(d.colour_type, 3) << f.file;
        EXPECT_EQ(d.w, 672);
        EXPECT_EQ(d.h, 512);
        EXPECT_EQ(crc32(0, d.rgb.data(), static_cast<uInt>(d.rgb.size())), f.crc) << f.file;
    }
    fs::remove_all(dir);
}

}  // namespace
