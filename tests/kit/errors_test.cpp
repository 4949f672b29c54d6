// The error table and the error exit, including the two errors of loading a song.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "test_song.h"

namespace {

using kit_test::temp_dir;

TEST(KitErrors, TableHas44DistinctMessages) {
    std::set<std::string> seen;
    for (int e = 0; e < kit::error_count; ++e) {
        const std::string text = kit::error_message(e);
        EXPECT_FALSE(text.empty()) << e;
        seen.insert(text);
    }
    EXPECT_EQ(kit::error_count, 44);
    EXPECT_EQ(seen.size(), 44u);
    EXPECT_STREQ(kit::error_message(kit::err_open_file), "Unable to open file");
    EXPECT_STREQ(kit::error_message(kit::err_bad_module), "Invalid module file");
    EXPECT_STREQ(kit::error_message(44), "Unknown error");
    EXPECT_STREQ(kit::error_message(-1), "Unknown error");
}

// The driver's way: a non-zero result of load goes straight to the error exit.
void load_or_exit(const std::string& path) {
    kit::module* m = nullptr;
    if (int e = kit::load_module(path.c_str(), 1, &m)) kit::error_exit(e);
    std::exit(0);
}

TEST(KitErrorsDeathTest, MissingSongExitsWith255) {
    temp_dir dir;
    EXPECT_EXIT(load_or_exit(dir.at("hmm.xm")), ::testing::ExitedWithCode(255),
                "^MIDAS Error: Unable to open file\n$");
}

TEST(KitErrorsDeathTest, DamagedSongExitsWith255) {
    temp_dir dir;
    std::vector<uint8_t> garbage(3000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 3);
    kit_test::write_file(dir.at("garbage.xm"), garbage);
    EXPECT_EXIT(load_or_exit(dir.at("garbage.xm")), ::testing::ExitedWithCode(255),
                "^MIDAS Error: Invalid module file\n$");
    // An XM cut off inside its header is damaged too.
    std::vector<uint8_t> cut = xm::write(kit_test::song(1, {0}, {}));
    cut.resize(70);
    kit_test::write_file(dir.at("cut.xm"), cut);
    EXPECT_EXIT(load_or_exit(dir.at("cut.xm")), ::testing::ExitedWithCode(255),
                "^MIDAS Error: Invalid module file\n$");
    kit_test::write_file(dir.at("empty.xm"), {});
    EXPECT_EXIT(load_or_exit(dir.at("empty.xm")), ::testing::ExitedWithCode(255),
                "^MIDAS Error: Invalid module file\n$");
}

// The error exit closes the kit first: a WAV file being written gets its final header.
TEST(KitErrorsDeathTest, ErrorExitClosesTheKit) {
    temp_dir dir;
    const std::string wav = dir.at("out.wav");
    auto run = [&] {
        kit::use_wav_output(wav.c_str());
        kit::set_defaults();
        kit::detect();
        kit::init();
        kit::play_status s;
        kit::error_exit(kit::get_status(99, &s));
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(255), "^MIDAS Error: Invalid play handle\n$");
    const std::vector<uint8_t> file = kit_test::read_file(wav);
    ASSERT_EQ(file.size(), 44u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
}

}  // namespace
