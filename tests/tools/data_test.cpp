// The show's data as mkdata makes it: file sizes and shapes, palette text, objects read
// back through the engine's own loader (indices, winding, size on the screen, texture
// coordinates), the font, byte-for-byte repeatability, and the PNG writer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data.h"
#include "geometry/space.h"
#include "io/file.h"
#include "png.h"

namespace {

// The data is generated once for the whole suite, kept in memory by file name and also written to
// a temporary directory. Most checks parse the bytes in memory; the object and write-back tests go
// through the files on disk. The tests share this state and only read it, so they can run in any
// order between suite setup and teardown. The PNG writer test stands apart and takes an encoded
// image to pieces with zlib.
class data_files : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        files_ = new std::map<std::string, std::vector<uint8_t>>;
        // A repeated name would overwrite the earlier entry. The map would then be smaller than
        // the generated list, which the test of two runs notices by comparing their sizes.
        for (auto& f : mk::make_all()) (*files_)[f.name] = f.bytes;
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                         ("data_test_" + std::to_string(::getpid())));
        std::vector<mk::data_file> list;
        for (auto& [name, bytes] : *files_) list.push_back({name, bytes});
        std::string error;
        ASSERT_TRUE(mk::write_all(list, dir_->string(), error)) << error;
    }
    static void TearDownTestSuite() {
        // The directory goes first, while the path that names it still exists.
        std::filesystem::remove_all(*dir_);
        delete dir_;
        delete files_;
    }
    // An unknown name gives an empty vector, static so that the reference stays valid. A file that
    // was not made therefore shows up as 0 bytes in a failed check, not as a null access.
    static const std::vector<uint8_t>& file(const std::string& name) {
        static const std::vector<uint8_t> none;
        auto it = files_->find(name);
        return it == files_->end() ? none : it->second;
    }
    static std::string path(const std::string& name) { return (*dir_ / name).string(); }

    static std::map<std::string, std::vector<uint8_t>>* files_;
    static std::filesystem::path* dir_;
};

std::map<std::string, std::vector<uint8_t>>* data_files::files_ = nullptr;
std::filesystem::path* data_files::dir_ = nullptr;

TEST_F(data_files, every_file_of_the_show_has_its_size) {
    // Where two sizes are listed, either will do: 16384 is 128 x 128 and 65536 is 256 x 256. The
    // font is 20 rows of 1024 bytes, 20480.
    const std::map<std::string, std::vector<size_t>> sizes = {
        {"qrv1.raw", {64000}},         {"suumi1.raw", {16384}},        {"suumi2.raw", {16384}},
        {"texture.raw", {16384, 65536}}, {"vasara.raw", {16384, 65536}}, {"sirppi.raw", {16384, 65536}},
        {"pullo.raw", {16384, 65536}},   {"greets.raw", {16384, 65536}}, {"font.raw", {20480}},
    };
    for (const auto& [name, allowed] : sizes) {
        size_t n = file(name).size();
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), n), allowed.end()) << name << " has " << n << " bytes";
    }
    for (const char* name : {"object.s3d", "vasara.s3d", "sirppi.s3d", "bottle.s3d", "greets.s3d",
                             "suumi1.pal", "suumi2.pal", "texture.pal", "vasara.pal", "sirppi.pal",
                             "pullo.pal", "greets.pal"})
        EXPECT_FALSE(file(name).empty()) << name;
    const auto& xm = file("hmm.xm");
    // The size is checked before the 17 characters of the signature are taken from the front.
    ASSERT_GT(xm.size(), 60u);
    EXPECT_EQ(std::string(xm.begin(), xm.begin() + 17), "Extended Module: ");
}

TEST_F(data_files, pictures_use_more_than_a_handful_of_colours) {
    // A picture that collapsed to one or two colours would show nothing after the mapping.
    for (const char* name : {"qrv1.raw", "suumi1.raw", "suumi2.raw", "texture.raw", "vasara.raw",
                             "sirppi.raw", "pullo.raw", "greets.raw"}) {
        const auto& b = file(name);
        // One flag for each value a byte can have, so no pixel can index past the end; the number
        // of flags set is the number of different colours.
        std::vector<bool> seen(256);
        for (uint8_t i : b) seen[i] = true;
        EXPECT_GE(std::count(seen.begin(), seen.end(), true), 16) << name;
    }
}

TEST_F(data_files, palettes_have_three_one_word_lines_and_256_triples) {
    for (const char* name : {"suumi1.pal", "suumi2.pal", "texture.pal", "vasara.pal", "sirppi.pal",
                             "pullo.pal", "greets.pal"}) {
        SCOPED_TRACE(name);
        const auto& b = file(name);
        std::istringstream in(std::string(b.begin(), b.end()));
        std::string line;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(std::getline(in, line));
            EXPECT_FALSE(line.empty());
            // No space or tab means one word to a line. A \r is refused as well, which rules out
            // Windows line ends.
            EXPECT_EQ(line.find_first_of(" \t\r"), std::string::npos) << "header line " << line;
        }
        int entries = 0;
        while (std::getline(in, line)) {
            int r = -1, g = -1, bl = -1;
            char rest = 0;
            // The trailing %c catches anything after the third number: "1 2 3" converts 3 items,
            // "1 2 3 4" converts 4 and "1 2" only 2. A blank line fails too.
            ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d%c", &r, &g, &bl, &rest), 3) << line;
            for (int c : {r, g, bl}) {
                EXPECT_GE(c, 0);
                EXPECT_LE(c, 255);
            }
            ++entries;
        }
        EXPECT_EQ(entries, 256);
    }
}

// The scale is applied when the object is loaded, and camera_distance is in the units of the
// scaled vertices, since the test subtracts one from the other.
struct object_case {
    const char* name;
    double scale;
    int32_t camera_distance;
};

// The objects read back by the show's own loader, at the driver's scales.
TEST_F(data_files, objects_are_valid_and_fill_the_band_at_their_distance) {
    const object_case cases[] = {
        {"object.s3d", 4.0, 5000}, {"vasara.s3d", 1.0, 7000}, {"sirppi.s3d", 1.0, 7000},
        {"bottle.s3d", 0.6, 7000}, {"greets.s3d", 3.0, 7000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        space s;
        const file_bytes text = read_file(path(c.name).c_str());
        ASSERT_FALSE(text.failure);
        s.read(text.bytes, 1, c.scale);
        EXPECT_GE(s.plane_count(), 200);
        EXPECT_LE(s.plane_count(), 5000);

        double far = 0, volume = 0;
        // The limits start beyond any expected coordinate and the wrong way round, so the first
        // vertex sets both.
        double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
        for (int32_t i = 0; i < s.vertex_count(); ++i) {
            vertex v = s.get_vertex(i);
            // The coordinates are widened to double before multiplying, so the squares can't
            // overflow an integer.
            far = std::max(far, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
            const double p[3] = {double(v.x), double(v.y), double(v.z)};
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        }
        for (int32_t j = 0; j < s.plane_count(); ++j) {
            plane f = s.get_plane(j);
            for (int32_t k : {f.a, f.b, f.c}) {
                // Indices are checked before they are used to fetch vertices below; a bad one ends
                // the test here.
                ASSERT_GE(k, 0);
                ASSERT_LT(k, s.vertex_count());
            }
            // Each face adds six times the signed volume of the tetrahedron it forms with the
            // origin. Only the sign of the sum is tested, so the division by six is left out.
            vertex a = s.get_vertex(f.a), b = s.get_vertex(f.b), d = s.get_vertex(f.c);
            // a . (b x c): positive in sum when faces are wound to be seen from outside.
            volume += a.x * (double(b.y) * d.z - double(b.z) * d.y) +
                      a.y * (double(b.z) * d.x - double(b.x) * d.z) +
                      a.z * (double(b.x) * d.y - double(b.y) * d.x);
        }
        EXPECT_GT(volume, 0.0) << "faces are wound inside out";
        // The middle of the bounding box may lie off the origin by less than 5% of the farthest
        // vertex's distance. With far = 1000, a range of -480 to 520 has its middle at 20, within
        // the limit of 50.
        for (int k = 0; k < 3; ++k) EXPECT_LT(std::fabs(lo[k] + hi[k]) / 2, far * 0.05) << "not centred, axis " << k;

        // Half-height on the screen when the farthest point turns towards the camera;
        // the band of rows 40..159 is 60 rows either side of the centre.
        double half = far * 510.0 / (c.camera_distance - far);
        // At distance 7000, far = 700 gives 700 * 510 / 6300, about 57 rows. The two limits allow
        // far to be from about 568 to 1000 at that distance, so changing an object's size or its
        // scale can break this.
        EXPECT_GE(half, 45.0);
        EXPECT_LE(half, 85.0);
    }
}

// Texture coordinates are products (x + y) * txt_scale; they must not wrap, or the texture
// would jump across a face.
TEST_F(data_files, object_files_are_plain_lines_and_texture_products_do_not_wrap) {
    for (const char* name : {"object.s3d", "vasara.s3d", "sirppi.s3d", "bottle.s3d", "greets.s3d"}) {
        SCOPED_TRACE(name);
        const auto& b = file(name);
        std::istringstream in(std::string(b.begin(), b.end()));
        std::string line;
        // This value is used for vert lines until a txt_scale line replaces it, so the order of
        // lines in the file matters to the check.
        long long t = 65536;
        while (std::getline(in, line)) {
            ASSERT_LE(line.size(), 118u);
            std::istringstream words(line);
            std::string key;
            words >> key;
            const std::vector<std::string> known = {"#", "vert", "plane", "side1", "side2", "txt_scale", "cam"};
            // A blank line has an empty key and is refused like an unknown word.
            ASSERT_NE(std::find(known.begin(), known.end(), key), known.end()) << line;
            if (key == "txt_scale") words >> t;
            if (key == "vert") {
                long long x, y, z;
                ASSERT_TRUE(words >> x >> y >> z) << line;
                // The product is formed in 64 bits so that it can't wrap in the test itself. With
                // t = 65536 the sum must stay below 32768 in size, because 32768 * 65536 is
                // exactly 2^31.
                EXPECT_LT(std::llabs((x + y) * t), 1LL << 31) << line;
                EXPECT_LT(std::llabs((y + z) * t), 1LL << 31) << line;
            }
        }
    }
}

TEST_F(data_files, font_letters_are_drawn_and_unused_glyphs_are_empty) {
    const auto& f = file("font.raw");
    ASSERT_EQ(f.size(), 20480u);
    // Glyph g is the cell 12 columns wide and 20 rows high that starts at column 12 * g, 240
    // pixels in all. Values 1 to 11 count as neither strong nor blank, so the two counts need not
    // add up to 240.
    auto glyph_ink = [&](int g, int& strong, int& blank) {
        strong = blank = 0;
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 12; ++c) {
                int v = f[r * 1024 + 12 * g + c];
                // Pixels must stay within 0 to 15, with the upper four bits clear.
                EXPECT_EQ(v & 0xF0, 0) << "glyph " << g;
                if (v >= 12) ++strong;
                if (v == 0) ++blank;
            }
    };
    for (int g = 0; g < 26; ++g) {
        int strong, blank;
        glyph_ink(g, strong, blank);
        // A letter needs both ink and background: a blank cell fails this line, and a filled one
        // fails the next, which wants a third of the cell empty.
        EXPECT_GE(strong, 15) << char('A' + g);
        EXPECT_GE(blank, 80) << char('A' + g);
    }
    int strong_i, blank_i, strong_o, blank_o;
    glyph_ink('I' - 'A', strong_i, blank_i);
    glyph_ink('O' - 'A', strong_o, blank_o);
    // Differing counts show that the letters are not all the same placeholder shape.
    EXPECT_NE(strong_i, strong_o);
    for (int g = 32; g < 58; ++g) {
        int strong, blank;
        glyph_ink(g, strong, blank);
        EXPECT_EQ(blank, 240) << "glyph " << g << " cannot be reached and should be empty";
    }
    // Column 756 is 63 * 12, the first one after glyph 62; from there to the end of each row
    // nothing may be drawn.
    for (int r = 0; r < 20; ++r)
        for (int c = 756; c < 1024; ++c) EXPECT_EQ(f[r * 1024 + c], 0);
}

TEST_F(data_files, two_runs_give_the_same_bytes) {
    auto again = mk::make_all();
    // Equal counts come first, since the loop below only looks at names in the new list and would
    // not miss one that had gone.
    ASSERT_EQ(again.size(), files_->size());
    for (const auto& f : again) EXPECT_TRUE(f.bytes == file(f.name)) << f.name;
}

TEST_F(data_files, written_files_hold_the_made_bytes) {
    for (const auto& [name, bytes] : *files_) {
        std::FILE* in = std::fopen(path(name).c_str(), "rb");
        ASSERT_NE(in, nullptr) << name;
        // The extra byte exposes a file that is too long: one byte more than expected would be
        // read and the comparison would fail. A buffer of the exact size would hide the excess.
        std::vector<uint8_t> got(bytes.size() + 1);
        size_t n = std::fread(got.data(), 1, got.size(), in);
        std::fclose(in);
        got.resize(n);
        EXPECT_TRUE(got == bytes) << name;
    }
    std::string error;
    // The target directory is given as a path that is already a regular file, so nothing can be
    // created under it; the call must return false and explain why.
    EXPECT_FALSE(mk::write_all({{"x", {1}}}, path("font.raw"), error));
    EXPECT_FALSE(error.empty());
}

// PNG stores its numbers with the high byte first. Each shifted byte is made unsigned beforehand,
// as a byte of 128 or more shifted by 24 would not fit a signed int. Four bytes must be available
// from `at`.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(png_writer, chunks_carry_their_crc_and_the_rows_decompress_to_the_pixels) {
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};  // 2 x 2
    auto b = png::encode_rgb(2, 2, rgb);
    ASSERT_GT(b.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    std::vector<std::string> types;
    std::vector<uint8_t> idat;
    // A chunk is a 4-byte length, a 4-byte type, n bytes of data and a 4-byte CRC, 12 + n in all.
    // IHDR has 13 bytes of data, so the walk goes from 8 to 33.
    for (size_t at = 8; at + 12 <= b.size();) {
        uint32_t n = be32(b, at);
        std::string type(b.begin() + at + 4, b.begin() + at + 8);
        types.push_back(type);
        // The CRC covers the type and the data but not the length, hence the start at at + 4 and
        // the count n + 4.
        uLong crc = crc32(0, b.data() + at + 4, n + 4);
        EXPECT_EQ(be32(b, at + 8 + n), crc) << type;
        if (type == "IHDR") {
            EXPECT_EQ(be32(b, at + 8), 2u);
            EXPECT_EQ(be32(b, at + 12), 2u);
        }
        // The format lets the compressed stream be split over several IDAT chunks, so the pieces
        // are joined before decompression.
        if (type == "IDAT") idat.insert(idat.end(), b.begin() + at + 8, b.begin() + at + 8 + n);
        at += 12 + n;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Each row is one filter byte and two pixels of three bytes, so two rows take 14.
    std::vector<uint8_t> raw(2 * (1 + 6));
    uLongf size = raw.size();
    // `size` goes in as the room available and comes back as the bytes produced; data longer than
    // the buffer makes the call fail.
    ASSERT_EQ(uncompress(raw.data(), &size, idat.data(), idat.size()), Z_OK);
    EXPECT_EQ(size, raw.size());
    // The 0 at the head of each row is the filter type "none", which leaves the pixel bytes as
    // they were passed in.
    EXPECT_EQ(raw, (std::vector<uint8_t>{0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 10, 20, 30}));
}

}  // namespace
