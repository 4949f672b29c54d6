// The terminal keyboard of the live back-end, driven through a pseudo-terminal and a pipe:
// raw mode and its restoration (also on exit and on signals), key translation, and the
// end of input.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace {

namespace term = platform::terminal;

class pseudo_terminal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(tcgetattr(slave, &original), 0);
        term::use_descriptor(slave);
    }
    void TearDown() override {
        term::use_descriptor(STDIN_FILENO);
        term::set_interrupt_posts_escape(false);
        term::take_posted_escape();
        if (master >= 0) close(master);
        close(slave);
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        tcdrain(master);
    }
    tcflag_t local_flags() {
        termios now{};
        tcgetattr(slave, &now);
        return now.c_lflag;
    }

    int master = -1;
    int slave = -1;
    termios original{};
};

TEST_F(pseudo_terminal, raw_while_used_and_restored_as_found) {
    ASSERT_TRUE(original.c_lflag & ECHO);
    ASSERT_TRUE(original.c_lflag & ICANON);
    term::prepare();
    termios raw{};
    tcgetattr(slave, &raw);
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON));
    EXPECT_FALSE(raw.c_iflag & ICRNL);  // Enter must read as 13
    EXPECT_TRUE(raw.c_lflag & ISIG);    // Ctrl+C still reaches the signal handler

    term::restore();
    termios back{};
    tcgetattr(slave, &back);
    EXPECT_EQ(back.c_lflag, original.c_lflag);
    EXPECT_EQ(back.c_iflag, original.c_iflag);
    term::restore();  // a second restore changes nothing
    EXPECT_EQ(local_flags(), original.c_lflag);
}

TEST_F(pseudo_terminal, keys_come_out_as_getch_codes) {
    struct case_ {
        const char* typed;
        std::vector<int> codes;
    } cases[] = {
        {"x", {'x'}},
        {"Q7", {'Q', '7'}},
        {"\r", {13}},
        {"\x7f", {8}},
        {"\x1b[A", {0, 72}},
        {"\x1b[B", {0, 80}},
        {"\x1b[C", {0, 77}},
        {"\x1bOD", {0, 75}},       // cursor keys in application mode
        {"\x1b[5~", {0, 73}},
        {"\x1b[1;5A", {0, 72}},    // with a modifier parameter
        {"\x1b", {27}},            // Esc alone: nothing follows within the gap
        {"\x1bq", {27, 'q'}},
        {"\x1b[Zk", {'k'}},        // a sequence without a DOS key is dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.typed)));
        type(c.typed);
        for (int code : c.codes) EXPECT_EQ(term::read_key(), code);
        EXPECT_FALSE(term::key_waiting());
    }
}

TEST_F(pseudo_terminal, waiting_does_not_consume_and_nothing_typed_is_not_waiting) {
    EXPECT_FALSE(term::key_waiting());
    type("a");
    EXPECT_TRUE(term::key_waiting());
    EXPECT_TRUE(term::key_waiting());
    EXPECT_EQ(term::read_key(), 'a');
    EXPECT_FALSE(term::key_waiting());
    // The second half of a cursor key counts as waiting too.
    type("\x1b[D");
    EXPECT_EQ(term::read_key(), 0);
    EXPECT_TRUE(term::key_waiting());
    EXPECT_EQ(term::read_key(), 75);
}

TEST_F(pseudo_terminal, hang_up_is_the_end_of_input) {
    term::prepare();
    close(master);
    master = -1;
    EXPECT_TRUE(term::key_waiting());
    EXPECT_EQ(term::read_key(), term::end_of_input_key);
    EXPECT_EQ(term::read_key(), term::end_of_input_key);
}

TEST_F(pseudo_terminal, signal_restores_terminal_and_exits_with_128_plus_signal) {
    // Hang-up and quit end the process even when an interrupt would post an Esc.
    const struct {
        int sig;
        bool posts_escape;
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGHUP, true}, {SIGQUIT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.sig << (c.posts_escape ? ", interrupts post Esc" : ""));
        EXPECT_EXIT(
            {
                term::prepare();
                term::set_interrupt_posts_escape(c.posts_escape);
                std::raise(c.sig);
            },
            ::testing::ExitedWithCode(128 + c.sig), "");
        // The child shared our pseudo-terminal: its settings are what it found.
        EXPECT_EQ(local_flags(), original.c_lflag);
    }
}

TEST_F(pseudo_terminal, exit_restores_terminal) {
    EXPECT_EXIT(
        {
            term::prepare();
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(local_flags(), original.c_lflag);
}

TEST_F(pseudo_terminal, signal_can_post_escape_instead) {
    term::prepare();
    term::set_interrupt_posts_escape(true);
    std::raise(SIGINT);
    EXPECT_TRUE(term::escape_posted());
    EXPECT_TRUE(platform::key_waiting());
    EXPECT_EQ(platform::read_key(), platform::key_escape);
    EXPECT_FALSE(platform::key_waiting());
    // Typed keys are still there after the posted Esc.
    type("z");
    std::raise(SIGTERM);
    EXPECT_EQ(platform::read_key(), platform::key_escape);
    EXPECT_EQ(platform::read_key(), 'z');
}

TEST_F(pseudo_terminal, second_signal_before_the_posted_escape_is_read_exits) {
    EXPECT_EXIT(
        {
            term::prepare();
            term::set_interrupt_posts_escape(true);
            std::raise(SIGINT);
            std::raise(SIGINT);
        },
        ::testing::ExitedWithCode(128 + SIGINT), "");
    EXPECT_EQ(local_flags(), original.c_lflag);
}

TEST(terminal_pipe, bytes_as_they_come_then_end_of_input) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    term::use_descriptor(fds[0]);
    EXPECT_FALSE(term::key_waiting());
    const char bytes[] = "\x1b[A\n";
    ASSERT_EQ(write(fds[1], bytes, 4), 4);
    EXPECT_TRUE(term::key_waiting());
    // Not a terminal: no sequence decoding, no translation.
    for (int expected : {27, int('['), int('A'), int('\n')}) EXPECT_EQ(term::read_key(), expected);
    EXPECT_FALSE(term::key_waiting());
    close(fds[1]);
    EXPECT_TRUE(term::key_waiting());
    EXPECT_EQ(term::read_key(), term::end_of_input_key);
    EXPECT_NE(term::end_of_input_key, platform::key_escape);
    term::use_descriptor(STDIN_FILENO);
    close(fds[0]);
}

}  // namespace
