// The set-up menu: on a terminal (a pseudo-terminal read through the terminal keyboard),
// the keys that move, confirm and leave, and the terminal given back as found; when
// standard input is not a terminal, the default taken at once.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "kit/menu.h"
#include "platform/terminal.h"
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

struct key_case {
    const char* keys;       // typed before the menu starts
    bool hang_up;           // the terminal goes away after the keys
    int result;
    int chosen;             // when confirmed
};

TEST(KitMenu, KeysOnATerminalMoveConfirmAndLeave) {
    const std::vector<kit::menu_entry> entries = {{0, "System audio output"}, {4, "WAV file x.wav"}, {5, "No Sound"}};
    const key_case cases[] = {
        {"\r", false, 1, 0},                    // Enter takes the first pick
        {"\n", false, 1, 0},                    // so does a line feed
        {"\x1b[B\r", false, 1, 4},              // down
        {"\x1b[C\x1b[C\r", false, 1, 5},        // right moves down too
        {"\x1b[A\r", false, 1, 5},              // up from the first wraps to the last
        {"\x1bOD\r", false, 1, 5},              // left, as an application-mode cursor key
        {"\x1b[B\x1b[B\x1b[B\r", false, 1, 0},  // down from the last wraps to the first
        {"5\r", false, 1, 5},                   // a device's number picks it
        {"54\r", false, 1, 4},
        {"9x\x1b[H\r", false, 1, 0},            // no such device, a letter, Home: no move
        {"\x1b", false, 0, -1},                 // Esc alone leaves
        {"4\x1bq", false, 0, -1},               // Esc followed by another key still leaves
        {"\x1b[B", true, 1, 4},                 // the end of input confirms
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keys \"" << c.keys << "\"");
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        platform::terminal::use_descriptor(slave);
        const size_t n = std::strlen(c.keys);
        ASSERT_EQ(write(master, c.keys, n), static_cast<ssize_t>(n));
        // The terminal goes away once the menu is reading from it.
        std::thread hang_up;
        if (c.hang_up) {
            hang_up = std::thread([&master] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ::close(master);
                master = -1;
            });
        }
        int chosen = -1;
        ::testing::internal::CaptureStdout();
        const int result = kit::run_menu(entries, 0, &chosen);
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (hang_up.joinable()) hang_up.join();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_NE(out.find("  4  WAV file x.wav\n"), std::string::npos) << out;
        if (c.result == 1) {
            const std::string last = "Device: " + std::to_string(c.chosen) + "  ";
            EXPECT_EQ(out.rfind("Device: "), out.rfind(last)) << "the line shows the pick confirmed:\n" << out;
        }
        if (!c.hang_up) {
            termios after{};
            ASSERT_EQ(tcgetattr(slave, &after), 0);
            EXPECT_EQ(after.c_lflag, before.c_lflag) << "terminal not given back as found";
            EXPECT_EQ(after.c_iflag, before.c_iflag) << "terminal not given back as found";
        }
        platform::terminal::use_descriptor(STDIN_FILENO);
        if (master >= 0) ::close(master);
        ::close(slave);
    }
}

// A NUL typed (Ctrl+@) and then Ctrl+C (which posts an Esc): the menu leaves, as it does
// for Esc. A NUL read as the first half of a cursor key would take the Esc as the second.
TEST(KitMenu, CtrlCAfterANulLeaves) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
    platform::terminal::use_descriptor(slave);
    platform::terminal::prepare();
    platform::terminal::set_interrupt_posts_escape(true);
    ASSERT_EQ(write(master, "\0", 1), 1);
    std::thread keys([master] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::raise(SIGINT);
        // Should the menu still be waiting: Enter, so that the test ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (write(master, "\r", 1) != 1) return;
    });
    const std::vector<kit::menu_entry> entries = {{0, "System audio output"}, {5, "No Sound"}};
    int chosen = -1;
    ::testing::internal::CaptureStdout();
    const int result = kit::run_menu(entries, 0, &chosen);
    ::testing::internal::GetCapturedStdout();
    keys.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(chosen, -1);
    platform::terminal::set_interrupt_posts_escape(false);
    platform::terminal::take_posted_escape();
    platform::terminal::use_descriptor(STDIN_FILENO);
    ::close(master);
    ::close(slave);
}

TEST(KitMenu, NonTerminalInputTakesTheDefaultAndSaysSo) {
    kit_test::temp_dir dir;
    const std::string wav = dir.at("m.wav");
    const std::string wav_line = "Sound set-up: standard input is not a terminal, using 4 WAV file " + wav + "\n";
    const menu_case cases[] = {
        {true, wav_line.c_str(), "WAV file writer"},
        // No detection at all: nothing found, so No Sound.
        {false, "Sound set-up: standard input is not a terminal, using 5 No Sound\n", "No Sound"},
    };
    for (const menu_case& c : cases) {
        stdin_from_pipe input;
        kit::reset();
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
    }
    kit::reset();
}

}  // namespace
