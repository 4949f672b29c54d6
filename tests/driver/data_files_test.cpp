// The driver's edge for the data files: a file that cannot be opened or read ends the
// program with its name and the system's reason, in the order the loaders read their
// files; an object file's face that names a missing vertex is reported once.
#include "driver/data_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "display/vga.h"
#include "driver/show.h"
#include "temp_folder.h"

namespace {

// The members are public because the lambdas in the case tables reach path() through a const
// DataFiles&, and a derived test class has no protected access through a reference to its base.
class DataFiles : public testing::Test {
public:
    void SetUp() override {
        // The good files are minimal. The palette holds one colour, the picture is 128 x 128 =
        // 16384 bytes, and the object has a vertex but no face. That one vertex is enough to keep
        // the "no vertices and no faces" line away.
        write("good.pal", "a\nb\nc\n1 2 3\n");
        write("good.raw", std::string(16384, '\x01'));
        write("good.s3d", "vert 0 0 0\n");
        // A folder exists but can't be read as a file, so its cases expect EISDIR where a missing
        // name gives ENOENT.
        std::filesystem::create_directory(path("folder"));
    }
    std::string path(const std::string& name) const { return folder_.at(name); }
    void write(const std::string& name, const std::string& content) const { folder_.write(name, content); }

    temp_folder folder_{"data-files"};
};

using DataFilesDeathTest = DataFiles;

// GoogleTest runs suites whose names end in DeathTest before the others, hence the alias for the
// tests that expect an exit.
TEST_F(DataFilesDeathTest, FileThatCannotBeReadStopsNamingIt) {
    struct stop_case {
        const char* what;
        std::function<void(const DataFiles&)> load;
        const char* named;   // the file the message names
        // An errno value; std::strerror turns it into the text that ends the expected message.
        int reason;
    } cases[] = {
        {"grey, missing", [](const DataFiles& d) { load_grey(d.path("none.raw").c_str()); }, "none.raw", ENOENT},
        {"grey, a folder", [](const DataFiles& d) { load_grey(d.path("folder").c_str()); }, "folder", EISDIR},
        // The palette is read first, so of two missing files it is the one named.
        {"image, both missing",
         [](const DataFiles& d) { load_image(d.path("none.raw").c_str(), d.path("none.pal").c_str()); }, "none.pal",
         ENOENT},
        {"image, its picture missing",
         [](const DataFiles& d) { load_image(d.path("none.raw").c_str(), d.path("good.pal").c_str()); }, "none.raw",
         ENOENT},
        {"image, its palette a folder",
         [](const DataFiles& d) { load_image(d.path("good.raw").c_str(), d.path("folder").c_str()); }, "folder",
         EISDIR},
        {"font, missing", [](const DataFiles& d) { load_font(d.path("none.raw").c_str()); }, "none.raw", ENOENT},
        {"object, missing",
         [](const DataFiles& d) {
             space s;
             load_object_file(s, d.path("none.s3d").c_str(), 1, 1.0);
         },
         "none.s3d", ENOENT},
        {"object, a folder",
         [](const DataFiles& d) {
             space s;
             load_object_file(s, d.path("folder").c_str(), 1, 1.0);
         },
         "folder", EISDIR},
    };
    for (const stop_case& c : cases) {
        // EXPECT_EXIT takes this string as a regular expression and looks for it anywhere in
        // stderr. Text around it does not fail a case, and the dot in "none.raw" matches any
        // character, so a fixture name with other pattern characters would need escaping.
        const std::string message = "cannot open \"" + path(c.named) + "\": " + std::strerror(c.reason);
        // The load runs in a child process, which must end with code 1. The test process itself
        // carries on, so the loop reaches the next case.
        EXPECT_EXIT(c.load(*this), testing::ExitedWithCode(1), message) << c.what;
    }
}

// The texture's files, the picture first: the one that cannot be read is named and the
// show stops there.
TEST_F(DataFilesDeathTest, TextureThatCannotBeReadStopsNamingTheFile) {
    // The order is the reverse of load_image: with both files missing this names none.raw, where
    // load_image names none.pal. The row with "folder" and "none.pal" shows that the picture's
    // read error also comes before the palette's open error.
    struct texture_case {
        const char* image;
        const char* palette;
        const char* named;
        int reason;
    } cases[] = {
        {"none.raw", "none.pal", "none.raw", ENOENT},
        {"good.raw", "none.pal", "none.pal", ENOENT},
        {"folder", "good.pal", "folder", EISDIR},
        {"folder", "none.pal", "folder", EISDIR},
        {"good.raw", "folder", "folder", EISDIR},
    };
    for (const texture_case& c : cases) {
        const std::string message = "cannot open \"" + path(c.named) + "\": " + std::strerror(c.reason);
        EXPECT_EXIT(
            {
                show_state s;
                s.screen = std::make_unique<vga>();
                s.load_texture(path(c.image).c_str(), path(c.palette).c_str());
            },
            testing::ExitedWithCode(1), message)
            << c.named;
    }
    // The parent process now does one load that succeeds. The show must then hold exactly one
    // texture, and the test does not delete the pointer it gets back.
    show_state s;
    s.screen = std::make_unique<vga>();
    const texture* tex = s.load_texture(path("good.raw").c_str(), path("good.pal").c_str());
    // An assertion that ends the test here, since the memcmp below reads through the pointer.
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(s.textures.size(), 1u);
    // The block the bytes make: the small picture doubled, colour 1 = (2, 3, 0) at level 128.
    const std::string palette = "a\nb\nc\n1 2 3\n";
    // Picture and palette repeat the bytes SetUp writes to good.raw and good.pal; a change there
    // has to be made here too.
    const std::string picture(16384, '\x01');
    const auto made = make_texture({reinterpret_cast<const uint8_t*>(picture.data()), picture.size()},
                                   {reinterpret_cast<const uint8_t*>(palette.data()), palette.size()});
    // Compares every byte of the two blocks, so texels and shade table must both agree, including
    // the black shades of the 255 colours the palette does not hold.
    EXPECT_EQ(std::memcmp(tex, made.get(), sizeof(texture)), 0);
}

// A palette of 256 grey colours after three one-word header lines.
std::string whole_palette(const std::string& tail = "") {
    std::string text = "JASC-PAL\n0100\n256\n";
    for (int i = 0; i < 256; ++i) text += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i) + "\n";
    return text + tail;
}

TEST_F(DataFiles, ShortOrDamagedFileIsNamedOnOneLineAndReadAllTheSame) {
    // The whole files have the full lengths the messages below quote: 65536 for a texture, 64000
    // for the grey logo and 20480 for the font. At 1000 bytes, short.raw fits none of them, nor
    // the 16384 of a small picture, which leaves 65536 - 1000 = 64536 texels to read as 0.
    write("whole.pal", whole_palette());
    write("whole.raw", std::string(65536, '\x02'));
    write("logo.raw", std::string(64000, '\x02'));
    write("font.raw", std::string(20480, '\x03'));
    write("short.raw", std::string(1000, '\x02'));
    write("words.pal", "JASC-PAL\n0100\n256\n1 2 3\n4 five 6\n");
    const std::string entries = whole_palette().substr(std::string("JASC-PAL\n0100\n256\n").size());
    // Colour 0 is replaced, not added: its old line is cut off first, so the file still holds 256
    // colours and only the range is reported.
    write("bright.pal", "JASC-PAL\n0100\n256\n300 0 0\n" + entries.substr(std::string("0 0 0\n").size()));
    // "JASC PAL" is two words, so the three header words end at 0100 and 256 becomes the first
    // number. Colour 0 reads 256 0 0 and colour 1 reads 0 1 1. There are 769 numbers for the 768
    // needed, so no colour is missing.
    write("blank.pal", "JASC PAL\n0100\n256\n" + entries);
    write("empty.s3d", "this is no object\n");
    struct warn_case {
        const char* what;
        std::function<void(const DataFiles&)> load;
        std::string line;   // "" for none
    } cases[] = {
        {"whole files", [](const DataFiles& d) {
             // load_grey and load_image return arrays that the caller frees with delete[].
             uint32_t* grey = load_grey(d.path("logo.raw").c_str());
             uint32_t* image = load_image(d.path("good.raw").c_str(), d.path("whole.pal").c_str());
             delete[] grey;
             delete[] image;
             load_font(d.path("font.raw").c_str());
             read_texture(d.path("whole.raw").c_str(), d.path("whole.pal").c_str());
         }, ""},
        {"short logo", [](const DataFiles& d) { delete[] load_grey(d.path("short.raw").c_str()); },
         "short.raw: 1000 of 64000 bytes; the pixels past its end read as 0 (black)"},
        {"short font", [](const DataFiles& d) { load_font(d.path("short.raw").c_str()); },
         "short.raw: 1000 of 20480 bytes; the glyph pixels past its end read as 0 (blank)"},
        {"short zoom picture",
         [](const DataFiles& d) { delete[] load_image(d.path("short.raw").c_str(), d.path("whole.pal").c_str()); },
         "short.raw: 1000 of 65536 bytes: not a 128 x 128 picture (16384 bytes), so it is read as rows of 256 and "
         "the 64536 pixels past its end read as colour 0"},
        {"short texture",
         [](const DataFiles& d) { read_texture(d.path("short.raw").c_str(), d.path("whole.pal").c_str()); },
         "short.raw: 1000 of 65536 bytes: not a 128 x 128 texture (16384 bytes), so it is read as rows of 256 and "
         "the 64536 texels past its end read as colour 0"},
        {"palette with a word",
         [](const DataFiles& d) { delete[] load_image(d.path("good.raw").c_str(), d.path("words.pal").c_str()); },
         "words.pal: only 1 of 256 colours are read (the numbers stop at \"five\" on line 5); the rest of colour 1 "
         "and colours 2 to 255 read as 0 (black)"},
        {"palette with a number above 255",
         [](const DataFiles& d) { read_texture(d.path("whole.raw").c_str(), d.path("bright.pal").c_str()); },
         "bright.pal: 1 colour has a number outside 0..255 (the first is colour 0: 300 0 0); the texture clamps it "
         "to 0..255"},
        {"texture palette whose header has a blank",
         [](const DataFiles& d) { read_texture(d.path("whole.raw").c_str(), d.path("blank.pal").c_str()); },
         // The texture reads "256" from the header as the red of colour 0, and every colour one number late.
         "blank.pal: 1 colour has a number outside 0..255 (the first is colour 0: 256 0 0); the texture clamps it to "
         "0..255; its three header lines are not three single words, so the texture's colours are read from other "
         "numbers than the lines after the header"},
        {"object without faces",
         [](const DataFiles& d) {
             space s;
             load_object_file(s, d.path("empty.s3d").c_str(), 1, 1.0);
         },
         "empty.s3d: no vertices and no faces: the object draws nothing"},
    };
    for (const warn_case& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest allows one stderr capture at a time, so each must be collected before the
        // next case starts its own.
        testing::internal::CaptureStderr();
        c.load(*this);
        const std::string said = testing::internal::GetCapturedStderr();
        // The match is exact, so a second warning fails the case as well. The expected line starts
        // with the bare file name and path() puts the folder before it; an empty line must skip
        // path(), or the folder's name would be expected.
        EXPECT_EQ(said, c.line.empty() ? "" : path(c.line) + "\n");
    }
}

TEST_F(DataFiles, FaceNamingAMissingVertexIsReportedOnce) {
    // Face 0 comes before the vertices it names and is still not reported, so faces are checked
    // against the whole file. Counting from 0, face 1 names vertex 5 and face 2 names vertex 7;
    // both are missing, but only the first gets a line.
    write("broken.s3d", "plane 0 1 2\nvert 0 0 0\nvert 1 0 0\nvert 0 1 0\nplane 0 1 5\nplane 7 0 1\n");
    space s;
    testing::internal::CaptureStderr();
    load_object_file(s, path("broken.s3d").c_str(), 1, 1.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              path("broken.s3d") + ": face 1 names vertex 5, but the object has 3 vertices\n");
    // The faces with missing vertices stay in the space and are counted.
    EXPECT_EQ(s.plane_count(), 3);

    testing::internal::CaptureStderr();
    // This goes into the same space, which still holds the broken faces, so the silence shows that
    // a load reports only on its own file. Vertices add up: 3 + 1 = 4.
    load_object_file(s, path("good.s3d").c_str(), 1, 1.0);   // a clean second load says nothing
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.vertex_count(), 4);
}

}  // namespace
