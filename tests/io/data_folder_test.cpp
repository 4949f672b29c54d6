// Where the programs look for the show's data when they are given no folder.
#include "io/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

class DataFolder : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::canonical(folder_.dir());
        before_ = fs::current_path();
        fs::create_directories(root_ / "start");
        fs::current_path(root_ / "start");
    }
    void TearDown() override { fs::current_path(before_); }
    void song_in(const fs::path& folder) {
        fs::create_directories(folder);
        std::ofstream(folder / "hmm.xm") << "x";
    }
    temp_folder folder_{"data-folder"};
    fs::path root_, before_;
};

TEST_F(DataFolder, StartingFolderThenInstalledData) {
    const std::string installed = (root_ / "usr/bin/kuvakalastamo").string();
    const std::string built = (root_ / "build/capture").string();
    // Nothing anywhere: the starting folder, whose missing song is then reported.
    EXPECT_EQ(data_folder::find(installed), ".");
    EXPECT_EQ(data_folder::find(""), ".");

    fs::create_directories(root_ / "usr/bin");
    song_in(root_ / "usr/share/kuvakalastamo");
    song_in(root_ / "build/data");
    EXPECT_EQ(data_folder::find(installed), (root_ / "usr/share/kuvakalastamo").string());
    // A program of the build tree does not replace a folder without its song by the build's
    // data: the missing song is reported.
    EXPECT_EQ(data_folder::find(built), ".");
    // A folder named like the song is no song.
    fs::create_directories(root_ / "start/hmm.xm");
    EXPECT_EQ(data_folder::find(installed), (root_ / "usr/share/kuvakalastamo").string());
    fs::remove(root_ / "start/hmm.xm");

    // A show of one's own, played where it is.
    song_in(root_ / "start");
    EXPECT_EQ(data_folder::find(installed), ".");
    EXPECT_EQ(data_folder::find(built), ".");
}

TEST_F(DataFolder, TheRunningProgramIsFoundThroughItsOwnPath) {
    // The test program is in the build tree, beside no data of its own.
    EXPECT_EQ(data_folder::find(), ".");
}

}  // namespace
