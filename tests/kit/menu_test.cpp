// The set-up menu when standard input is not a terminal: it takes its default at once.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_song.h"

namespace {

// Standard input from an empty pipe for as long as it lives.
class stdin_from_pipe {
public:
    stdin_from_pipe() {
        saved_ = dup(STDIN_FILENO);
        int fds[2];
        if (pipe(fds) == 0) {
            ::close(fds[1]);
            dup2(fds[0], STDIN_FILENO);
            ::close(fds[0]);
        }
    }
    ~stdin_from_pipe() {
        dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

struct menu_case {
    bool wav;
    const char* expected_line;
    const char* device_name;
};

TEST(KitMenu, NonTerminalInputTakesTheDefaultAndSaysSo) {
    kit_test::temp_dir dir;
    const std::string wav = dir.path("m.wav");
    const std::string wav_line = "Sound set-up: standard input is not a terminal, using 4 WAV file " + wav + "\n";
    const menu_case cases[] = {
        {true, wav_line.c_str(), "WAV file writer"},
        // No detection at all: nothing found, so No Sound.
        {false, "Sound set-up: standard input is not a terminal, using 5 No Sound\n", "No Sound"},
    };
    for (const menu_case& c : cases) {
        stdin_from_pipe input;
        kit::use_wav_output(c.wav ? wav.c_str() : nullptr);
        kit::set_defaults();
        if (c.wav) kit::detect();
        ::testing::internal::CaptureStdout();
        const int result = kit::setup_menu();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, c.expected_line);
        kit::init();
        EXPECT_STREQ(kit::device().name, c.device_name);
        kit::close();
    }
    kit::use_wav_output(nullptr);
}

}  // namespace
