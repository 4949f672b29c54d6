// The table of odd contents of the show's text and font files, read in-process by the
// readers the show uses on the bytes it would read: palettes through both header rules
// (the zoom images' and the textures'), object files, the font. Numbers are read as far
// as they go, wrap past 32 bits and are not checked; what is not there is 0. Each object
// is drawn by the camera into an open display as a scene draws it, so that what was read
// goes through projection, sorting and filling too. No row may crash or draw a sanitizer
// report. How the program ends on damaged files is the table in bad_input_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/palette_file.h"
#include "display/texture.h"
#include "display/vga.h"
#include "draw_stage.h"
#include "driver/images.h"
#include "effects/font.h"
#include "geometry/space.h"
#include "platform/headless.h"
#include "render/render.h"

namespace {

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string palette_text(const std::string& header, int entries, const std::string& line_end = "\n") {
    std::string s = header;
    for (int i = 0; i < entries; ++i)
        s += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string((i * 7) & 255) + line_end;
    return s;
}

const std::string header = "pal\nmade\nby_hand\n";

std::string long_line(const std::string& start, size_t length, char fill) {
    std::string s = start;
    s.resize(length, fill);
    return s + "\n";
}

// ---- Palettes ----

struct probe {
    int index;
    int32_t r, g, b;
};

// What one header rule reads: entries 0 .. read - 1 hold what the file gave (the last one
// possibly in part), every later entry is 0; `probes` are some of the entries read.
struct palette_read {
    int read;
    std::vector<probe> probes;
};

struct odd_palette {
    const char* name;
    std::string text;
    palette_read by_lines, by_words;
};

const palette_read all_usual = {256, {{0, 0, 255, 0}, {9, 9, 246, 63}, {255, 255, 0, 249}}};

std::vector<odd_palette> odd_palettes() {
    const palette_read with_words = {1, {{0, 1, 2, 3}}};
    const palette_read huge = {256, {{0, -1, -255, INT32_MIN}, {1, 1215752191, 0, INT32_MIN}, {2, 0, 255, 0},
                                     {255, 253, 2, 235}}};
    const palette_read ten = {10, {{0, 0, 255, 0}, {9, 9, 246, 63}}};
    const palette_read crlf = {256, {{0, 0, 255, 0}, {254, 254, 1, 242}, {255, 1, 2, 0}}};
    const palette_read nothing = {0, {}};
    return {
        {"palette_with_words", header + "1 2 3\nred green blue\n4 5 6\n", with_words, with_words},
        {"palette_negative_and_huge",
         header + "-1 -255 -2147483648\n99999999999 4294967296 2147483648\n" + palette_text("", 254), huge, huge},
        {"palette_ten_entries", palette_text(header, 10), ten, ten},
        {"palette_400_entries", palette_text(header, 400), all_usual, all_usual},
        // The words of the header are "JASC", "PAL", "0100", then "x" stops the reading.
        {"palette_header_with_blanks", palette_text("JASC PAL\n0100 x y\n256 colours\n", 256), all_usual, nothing},
        // Four pieces of a 1000-character line buffer, or 24 words: either way the fourth
        // is still the header's text.
        {"palette_header_3000_characters", long_line("pal", 3000, 'x') + palette_text("m\nn\n", 256), nothing,
         nothing},
        {"palette_crlf_nul_no_final_line_end",
         palette_text("a\r\nb\r\nc\r\n", 255, "\r\n") + std::string("1 2\0 3", 6), crlf, crlf},
        {"palette_binary_signs_only", header + "- + -- ++ -+ 0x1F 1e5", nothing, nothing},
    };
}

void PrintTo(const odd_palette& c, std::ostream* os) { *os << c.name; }

void expect_read(const std::string& text, palette_header rule, const palette_read& want, const char* what) {
    palette_entries colours;
    read_palette(bytes(text), rule, colours);
    for (const probe& p : want.probes) {
        EXPECT_EQ(colours[p.index][0], p.r) << what << ", entry " << p.index;
        EXPECT_EQ(colours[p.index][1], p.g) << what << ", entry " << p.index;
        EXPECT_EQ(colours[p.index][2], p.b) << what << ", entry " << p.index;
    }
    for (int i = want.read; i < 256; ++i)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(colours[i][k], 0) << what << ", entry " << i;
}

class OddPalette : public ::testing::TestWithParam<odd_palette> {};

TEST_P(OddPalette, ReadAsTheTableSays) {
    const odd_palette& row = GetParam();
    expect_read(row.text, palette_header::three_lines, row.by_lines, "lines");
    expect_read(row.text, palette_header::three_words, row.by_words, "words");
    // The whole readers over a 128 x 128 picture of every index.
    std::vector<uint8_t> picture(128 * 128);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i);
    std::unique_ptr<uint32_t[]> image(palette_image(picture, bytes(row.text)));
    std::unique_ptr<texture> tex = make_texture(picture, bytes(row.text));
    palette_entries colours;
    read_palette(bytes(row.text), palette_header::three_lines, colours);
    // Index 5 of the picture sits at cell (0, 5); no clamp, so channels may spill.
    EXPECT_EQ(image[5 * 256], static_cast<uint32_t>(colours[5][0]) * 65536u + static_cast<uint32_t>(colours[5][1]) * 256u +
                                  static_cast<uint32_t>(colours[5][2]));
    ASSERT_NE(tex, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, OddPalette, ::testing::ValuesIn(odd_palettes()),
                         [](const ::testing::TestParamInfo<odd_palette>& info) { return std::string(info.param.name); });

// ---- Object files ----

// A square of two faces seen from both sides, as the small data set's objects are.
std::string square(int half) {
    const std::string h = std::to_string(half), m = std::to_string(-half);
    return "vert " + m + " " + m + " 0\nvert " + h + " " + m + " 0\nvert " + h + " " + h + " 0\nvert " + m +
           " " + h + " 0\nside2 1\nplane 0 1 2\nplane 0 2 3\n";
}

struct odd_object {
    const char* name;
    std::string text;
    double scale;          // the scale the show reads that file with
    int32_t vertices, faces;
    object_report report;  // the first face that names a missing vertex
};

std::vector<odd_object> odd_objects() {
    const std::string sq = square(700);
    std::string many = sq;
    for (int i = 0; i < 15000; ++i) many += "plane 0 1 2\n";
    return {
        {"s3d_index_out_of_range", sq + "plane 0 1 99\n", 1.0, 4, 6, {4, 99, 4}},
        {"s3d_negative_indices", sq + "plane -1 -2 -3\n", 1.0, 4, 6, {4, -1, 4}},
        {"s3d_index_of_a_later_file_line", "plane 0 1 2\n" + sq, 1.0, 4, 5, {}},
        {"s3d_numbers_beyond_32_bits",
         "vert 99999999999 -99999999999 4294967297\nvert 1 99999999999999999999999 3\n"
         "vert -4294967296 2 2\nplane 0 1 2\ntxt_scale 99999999999\ncam 4294967296 0 0\n" + sq,
         1.0, 7, 5, {}},
        {"s3d_coordinates_at_the_32_bit_limits",
         "vert 2147483647 2147483647 2147483647\nvert -2147483648 0 2147483647\n"
         "vert 0 -2147483648 -2147483648\nvert 1 1 -1250\nvert 0 0 -1250\nvert 1 0 -1250\n"
         "side2 1\nplane 0 1 2\nplane 3 4 5\nplane 0 3 5\n" + square(1000),
         4.0, 10, 10, {}},
        {"s3d_faces_at_the_eye_and_behind_it",
         "vert 0 0 -5000\nvert 100 0 -5000\nvert 0 100 -5000\nvert 0 0 -9000\n"
         "vert 50 50 -4999\nside2 1\nplane 0 1 2\nplane 0 1 3\nplane 2 3 4\n" + sq,
         1.0, 9, 10, {}},
        // The first 119 characters of a line are one piece and the rest come as lines of
        // their own: "vert 1 2 3", then "plane" with no numbers (the last ones again).
        {"s3d_lines_of_thousands_of_characters",
         long_line("vert 1 2 3 ", 5000, '4') + long_line("plane ", 20000, ' ') + long_line("", 9000, 'x') + sq, 1.0,
         5, 5, {}},
        // A zero byte ends a line's text: "vert 10" with y and z of before; the keyword
        // "ve"; and a line of zeros without its line end takes the square's first line along.
        {"s3d_nul_bytes", std::string("vert 10\0 20 30\nve\0rt 1 2 3\n\0\0\0\n", 30) + sq, 1.0, 4, 4, {}},
        {"s3d_crlf_and_no_final_line_end",
         "vert -700 -700 0\r\nvert 700 -700 0\r\nvert 700 700 0\r\nside2 1\r\nplane 0 1 2", 1.0, 3, 2, {}},
        {"s3d_tabs_and_keywords_alone", "vert\t1 2 3\nvert\nplane\n side1 0\nSIDE2 1\n" + sq, 1.0, 4, 4, {}},
        {"s3d_thirty_thousand_faces_at_one_depth", many, 1.0, 4, 30004, {}},
    };
}

void PrintTo(const odd_object& c, std::ostream* os) { *os << c.name; }

// The stage set up on a fresh headless platform.
struct fresh_platform {
    fresh_platform() { headless::reset(); }
};
struct stage : fresh_platform, draw_stage {};

class OddObject : public ::testing::TestWithParam<odd_object> {};

TEST_P(OddObject, ReadAsTheTableSaysAndDrawn) {
    const odd_object& row = GetParam();
    static stage s;
    space object;
    object.default_tex = s.tex.get();
    const object_report report = object.read(bytes(row.text), 1, row.scale);
    EXPECT_EQ(object.vertex_count(), row.vertices);
    EXPECT_EQ(object.plane_count(), row.faces);
    EXPECT_EQ(report.face, row.report.face);
    if (row.report.face >= 0) {
        EXPECT_EQ(report.vertex, row.report.vertex);
        EXPECT_EQ(report.vertices, row.report.vertices);
    }
    for (double angle : {0.0, 45.0, 200.0}) {
        object.set_angles(angle, 30.0, angle / 2);
        s.camera.draw(object);
        s.screen.show();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OddObject, ::testing::ValuesIn(odd_objects()),
                         [](const ::testing::TestParamInfo<odd_object>& info) { return std::string(info.param.name); });

// ---- The font ----

// 1500 bytes: row 0 whole and row 1 in part; what is missing draws nothing.
TEST(OddFont, ShortFileDrawsWhatItHolds) {
    read_font(std::vector<uint8_t>(1500, 0xFF));
    std::vector<uint32_t> frame(320 * 200, 0);
    draw_glyph(0, 0, 0, frame.data(), 0xFFFFFF);
    EXPECT_EQ(frame[0], 0x00F0F0F0u);
    EXPECT_EQ(frame[320 + 11], 0x00F0F0F0u);   // row 1, byte 1035
    EXPECT_EQ(frame[2 * 320], 0u);
    draw_words(8, frame.data());
}

}  // namespace
