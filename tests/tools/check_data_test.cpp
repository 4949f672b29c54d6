// check-data on a table of data folders made from the project's own: its verdict (exit
// status) and the lines of its report that say why.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "test_song.h"

namespace {

namespace fs = std::filesystem;

// Each test prepares a data folder under a temporary directory, runs the check-data program on it
// through the shell, and judges the run by its exit status and by text found in its captured
// output. The fixture does the copying and running. The large table test feeds it one altered copy
// per row, while the sheet test builds its own command lines and decodes the PNG that comes out.
// Output files sit beside the data folders and are overwritten by the next run, so their text is
// read before another run starts.
std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The stream is a temporary, so the file is flushed and closed before this returns and a program
// started next sees all of it. An existing file is replaced, and binary mode keeps bytes such as
// \r\n as given.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A status of -1 means that the program did not exit normally, for example because a signal ended
// it. No expected status in these tests is negative, so such a run fails the comparison.
struct result {
    int status = -1;
    std::string out;
};

class CheckData : public testing::Test {
protected:
    // A copy of the project's data folder, changed by `change`.
    std::string folder(const std::string& name, const std::function<void(const std::string&)>& change) {
        const std::string to = dir_ + "/" + name;
        // With the default options this copies the files directly in the folder, not the contents
        // of subfolders. It throws if a file of the same name is already there, so each name can
        // be used once per test.
        fs::copy(PROJECT_DATA, to);
        // An empty function means an unchanged copy; calling it would throw
        // std::bad_function_call.
        if (change) change(to);
        return to;
    }

    result check(const std::string& arg) {
        // The report lies next to the data folder, not in it, so that capturing the output doesn't
        // add a file to what is being checked.
        const std::string out = dir_ + "/report.txt";
        // The quotes keep the argument one word for the shell. Standard output is redirected first
        // and standard error then joins it; in the other order, error messages would miss the
        // report.
        const std::string command = std::string(CHECK_DATA_PROGRAM) + " '" + arg + "' >" + out + " 2>&1";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so it has to be unpacked before it
        // can be compared with 0, 1 or 2.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out)};
    }

    temp_folder folder_{"check-data"};
    const std::string dir_ = folder_.dir();
};

// The song's order count, in the XM header, cut to 14: the song plays positions 0 to 13
// and starts over, so scene 4 (which ends at position 14) never ends.
void loop_in_scene_four(const std::string& dir) {
    std::string song = read_text(dir + "/hmm.xm");
    // The bytes at 64 and 65 are written below, so the size is checked first. A failed ASSERT
    // leaves only this function, with the song unchanged, and the caller carries on.
    ASSERT_GT(song.size(), 80u);
    // The count is a 16-bit little-endian number: low byte 14, high byte 0. Both bytes are set so
    // that nothing of the old count remains.
    song[64] = 14;
    song[65] = 0;
    write_text(dir + "/hmm.xm", song);
}

void truncate_file(const std::string& path, size_t size) { fs::resize_file(path, size); }

// An object of `faces` faces, a fan around one vertex.
std::string big_object(int faces) {
    // The result has faces + 2 vertices: the hub, number 0, and a rim of faces + 1. For 80000
    // faces that is 80002 vertices, the count the table expects in the report.
    std::string text = "vert 0 0 0\n";
    // The rim is laid out in rows of 500, so no two points coincide: i = 499 gives 499 0 and i =
    // 500 gives 0 1.
    for (int i = 0; i <= faces; ++i) text += "vert " + std::to_string(i % 500) + " " + std::to_string(i / 500) + " 9\n";
    // Face i joins the hub to rim vertices i + 1 and i + 2. The last of 80000 faces uses 80000 and
    // 80001, the highest valid index.
    for (int i = 0; i < faces; ++i) text += "plane 0 " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    return text;
}

TEST_F(CheckData, VerdictOnATableOfFolders) {
    // Each string in `says` has to occur somewhere in the report, in no particular order. A string
    // that ends in \n also pins the end of its line.
    struct row {
        const char* what;
        std::function<void(const std::string&)> change;
        int status;
        std::vector<std::string> says;
    } rows[] = {
        {"the project's data", nullptr, 0,
         {"check-data: the show will play to its end, 3:02.87 long.", "scene 7: 2:48.24 to 3:02.87",
          "  the pictures start at 0:07.32 (row 32 of position 0)\n", "25 positions, restart at position 0"}},
        {"a missing object", [](const std::string& d) { fs::remove(d + "/vasara.s3d"); }, 1,
         {"  vasara.s3d   cannot be read: No such file or directory; the show stops here\n",
          "check-data: the show will stop on an error: \"vasara.s3d\" cannot be read (No such file or directory)"}},
        {"a song that is no song", [](const std::string& d) { write_text(d + "/hmm.xm", "not a song"); }, 1,
         {"the show will stop on an error: \"hmm.xm\" cannot be played (Invalid module file)"}},
        {"a 14-order song that loops", loop_in_scene_four, 2,
         {"  scene 4: from 1:35.10, never ends (it needs position 14)\n", "  scene 5: never plays\n",
          "check-data: the show will never end by itself: the song never reaches position 14 (it plays positions 0 "
          "to 13, then goes back to position 0), so scene 4 plays on for ever"}},
        {"the looping song, and a file of scene 6 missing",
         [](const std::string& d) {
             // A missing object in a scene that is reached gives status 1. Here scene 4 never
             // ends, so the missing file is never needed and the endless loop decides the status,
             // 2.
             loop_in_scene_four(d);
             fs::remove(d + "/greets.s3d");
         },
         2, {"  greets.s3d   cannot be read: No such file or directory; the show never gets here\n"}},
        {"a short texture", [](const std::string& d) { truncate_file(d + "/texture.raw", 1000); }, 0,
         {"  texture.raw     1000 bytes  texture of the first object: neither 128 x 128 nor 256 x 256\n"
          "    warning: 1000 of 65536 bytes: not a 128 x 128 texture (16384 bytes), so it is read as rows of 256 and "
          "the 64536 texels past its end read as colour 0\n",
          "1 warning above: the show reads those files all the same.\n", "the show will play to its end"}},
        {"a palette with a word in it",
         [](const std::string& d) { write_text(d + "/suumi2.pal", "JASC-PAL\n0100\n256\n1 2 3\nred 0 0\n"); }, 0,
         {"    warning: only 1 of 256 colours are read (the numbers stop at \"red\" on line 5)"}},
        {"an object of 80000 faces", [](const std::string& d) { write_text(d + "/bottle.s3d", big_object(80000)); },
         0, {"80002 vertices, 80000 faces", "about 16.00 ms a frame on one thread (more than the 14.3 ms of a frame at "
                                            "70 a second)"}},
        // Files of another format under the show's names, and an object that draws
        // nothing: warnings, counted in the last line.
        {"a PNG under the texture's name",
         [](const std::string& d) { write_text(d + "/texture.raw", "\x89PNG\r\n\x1a\n" + std::string(65528, '\0')); },
         0,
         {"    warning: it is a PNG picture, not the show's texture bytes",
          "check-data: the show will play to its end, 3:02.87 long, with 1 warning above.\n"}},
        {"an OBJ under the bottle's name",
         [](const std::string& d) { write_text(d + "/bottle.s3d", "# cube\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"); }, 0,
         {"0 vertices, 0 faces", "    warning: no vertices and no faces: the object draws nothing\n",
          "    warning: it is a Wavefront OBJ mesh, not the show's object text",
          "3:02.87 long, with 2 warnings above.\n"}},
        {"an object of one vertex", [](const std::string& d) { write_text(d + "/greets.s3d", "vert 0 0 0\n"); }, 0,
         {"1 vertex, 0 faces", "3:02.87 long, with 1 warning above.\n"}},
        {"words of one's own, one off the frame",
         [](const std::string& d) { write_text(d + "/words.txt", "0 0\n0 0\n160 90 hello\n3 100 off\n"); }, 0,
         {"the floating words: 1 word of the table's 44 entries",
          "    warning: line 4 (entry 3): \"off\" at 3, 100 would leave the frame",
          "with 1 warning above.\n"}},
        {"a song without border syncs",
         [](const std::string& d) {
             xm::module song = test_song();
             // Effect 0x20 is W, counting 0 to 9 and then A as 10. The parameter is cleared too,
             // because effect 0 with a nonzero parameter is an arpeggio.
             for (xm::pattern& p : song.patterns)
                 for (xm::cell& c : p.cells)
                     if (c.effect == 0x20) c.effect = c.param = 0;
             const std::vector<uint8_t> bytes = xm::write(song);
             write_text(d + "/hmm.xm", std::string(bytes.begin(), bytes.end()));
         },
         0,
         {"    warning: no border syncs (effect W with 0x42): the border never blinks with the music\n",
          "with 1 warning above.\n"}},
        {"no words.txt", [](const std::string& d) { fs::remove(d + "/words.txt"); }, 0,
         {"  words.txt    not there: the show's own words\n", "3:02.87 long.\n"}},
        {"a missing object and a renamed picture",
         [](const std::string& d) {
             fs::remove(d + "/vasara.s3d");
             // Four signature bytes and 63996 zeros make 64000, the proper size of this picture,
             // so only the contents can give it away.
             write_text(d + "/qrv1.raw", "\xFF\xD8\xFF\xE0" + std::string(63996, '\0'));
         },
         1, {"it is a JPEG picture", "cannot be read (No such file or directory) (with 1 warning above)\n"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The row's index names its folder, which keeps the names distinct. The subtraction works
        // only because r is a reference into the array, not a copy.
        const std::string dir = folder(std::to_string(&r - rows), r.change);
        const result got = check(dir);
        EXPECT_EQ(got.status, r.status) << got.out;
        for (const std::string& line : r.says) EXPECT_NE(got.out.find(line), std::string::npos) << line << "\n" << got.out;
        // The project's own data must be free of warnings altogether; for the other rows only the
        // listed strings are checked.
        if (!r.change) {
            EXPECT_EQ(got.out.find("warning"), std::string::npos) << got.out;
        }
    }
}

// The sheet: a white texture shows white through its own palette and, beside it, as the
// screen shows it through the show's fixed palette, which has no pure white.
TEST_F(CheckData, SheetShowsPicturesThroughTheShowsPalette) {
    const std::string dir = folder("white", [](const std::string& d) {
        // Every pixel is colour 0, so the single palette entry written next, white, is the only
        // one the picture uses.
        write_text(d + "/texture.raw", std::string(65536, '\0'));
        write_text(d + "/texture.pal", "JASC-PAL\n0100\n256\n255 255 255\n");
    });
    const std::string sheet = dir_ + "/sheet.png";
    // The fixture's check() quotes its argument as one word, so a command with an option has to be
    // put together here.
    const std::string command =
        std::string(CHECK_DATA_PROGRAM) + " '" + dir + "' --sheet '" + sheet + "' >" + dir_ + "/out.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(dir_ + "/out.txt");
    // libpng's simplified reader needs the structure zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, sheet.c_str())) << image.message;
    // The format is chosen between the two read calls: the first fills in width and height, and
    // the buffer size below depends on both and on the format. RGB gives three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // Logo, then the zoom pictures, then the textures, each 256 x 256 beside its displayed
    // copy; the scenes follow below, in the same file.
    auto at = [&](int x, int y) {
        // Rows are packed without padding, since the read above passed a row stride of 0. The
        // three bytes are returned as 0xRRGGBB.
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(at(100, 600), 0xFFFFFFu);
    const uint32_t shown = at(372, 600);
    EXPECT_NE(shown, 0xFFFFFFu);
    // A second point of the displayed copy has the same colour, as a texture of one index must.
    EXPECT_EQ(at(500, 700), shown);
    EXPECT_GT(image.height, 2000u);

    // A folder with a file that cannot be read gets no sheet.
    fs::remove(dir + "/sirppi.raw");
    // The new file name matters: sheet.png exists from the first run and would hide whether this
    // one wrote anything.
    const std::string again = std::string(CHECK_DATA_PROGRAM) + " '" + dir + "' --sheet '" + dir_ +
                              "/none.png' >" + dir_ + "/out.txt 2>&1";
    EXPECT_NE(std::system(again.c_str()), 0);
    EXPECT_NE(read_text(dir_ + "/out.txt").find("no sheet: \"sirppi.raw\" cannot be read"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ + "/none.png"));
}

TEST_F(CheckData, HelpAndAFolderThatIsNotThere) {
    const result help = check("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: check-data [DIR]"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status:\n  0  the show will play to its end\n"), std::string::npos);
    const result missing = check(dir_ + "/nothing");
    EXPECT_EQ(missing.status, 1);
    // The search starts at the last part of the path, so it doesn't depend on where the temporary
    // directory is.
    EXPECT_NE(missing.out.find("nothing\" is not a folder"), std::string::npos) << missing.out;
}

}  // namespace
