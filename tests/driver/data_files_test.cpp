// The driver's edge for the data files: a file that cannot be opened or read ends the
// program with its name and the system's reason, in the order the loaders read their
// files; an object file's face that names a missing vertex is reported once.
#include "driver/data_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "display/vga.h"
#include "driver/show.h"

namespace {

class DataFiles : public testing::Test {
public:
    void SetUp() override {
        char pattern[] = "/tmp/data_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        write("good.pal", "a\nb\nc\n1 2 3\n");
        write("good.raw", std::string(16384, '\x01'));
        write("good.s3d", "vert 0 0 0\n");
        std::filesystem::create_directory(path("folder"));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }

    std::string dir_;
};

using DataFilesDeathTest = DataFiles;

TEST_F(DataFilesDeathTest, FileThatCannotBeReadStopsNamingIt) {
    struct stop_case {
        const char* what;
        std::function<void(const DataFiles&)> load;
        const char* named;   // the file the message names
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
        const std::string message = "cannot open \"" + path(c.named) + "\": " + std::strerror(c.reason);
        EXPECT_EXIT(c.load(*this), testing::ExitedWithCode(1), message) << c.what;
    }
}

// The texture's files go through the display, which says which file it could not read;
// the show stops there.
TEST_F(DataFilesDeathTest, TextureThatCannotBeReadStopsNamingTheFile) {
    struct texture_case {
        const char* image;
        const char* palette;
        const char* named;
        int reason;
    } cases[] = {
        {"none.raw", "none.pal", "none.raw", ENOENT},
        {"good.raw", "none.pal", "none.pal", ENOENT},
        {"folder", "good.pal", "folder", EISDIR},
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
    show_state s;
    s.screen = std::make_unique<vga>();
    ASSERT_NE(s.load_texture(path("good.raw").c_str(), path("good.pal").c_str()), nullptr);
    EXPECT_EQ(s.textures.size(), 1u);
}

TEST_F(DataFiles, FaceNamingAMissingVertexIsReportedOnce) {
    write("broken.s3d", "plane 0 1 2\nvert 0 0 0\nvert 1 0 0\nvert 0 1 0\nplane 0 1 5\nplane 7 0 1\n");
    space s;
    testing::internal::CaptureStderr();
    load_object_file(s, path("broken.s3d").c_str(), 1, 1.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              path("broken.s3d") + ": face 1 names vertex 5, but the object has 3 vertices\n");
    EXPECT_EQ(s.plane_count(), 3);

    testing::internal::CaptureStderr();
    load_object_file(s, path("good.s3d").c_str(), 1, 1.0);   // a clean second load says nothing
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.vertex_count(), 4);
}

}  // namespace
