// The start-up every program has (process_start): closed standard descriptors opened on
// /dev/null before anything else takes their numbers, and a fatal signal reported in one
// line with the terminal given back, the process still ending by the signal.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string temp_name(const char* what) {
    return std::string("/tmp/process-start-") + what + "-" + std::to_string(getpid());
}

// Runs the probe with the descriptors in `closed` closed; returns its wait status.
int run_probe(const std::string& file, std::initializer_list<int> closed, const char* extra = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (int fd : closed) close(fd);
        execl(PROBE_PROGRAM, PROBE_PROGRAM, file.c_str(), extra, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(ProcessStart, ClosedStandardDescriptorsAreOpenedOnDevNull) {
    const std::string file = temp_name("fds");
    // Each alone and all at once: the file the program opens never takes 0, 1 or 2, so that
    // what it prints cannot go into it.
    const std::initializer_list<int> cases[] = {{0}, {1}, {2}, {0, 1, 2}, {1, 2}};
    for (const auto& closed : cases) {
        std::string label;
        for (int fd : closed) label += std::to_string(fd) + " ";
        SCOPED_TRACE("closed: " + label);
        const int status = run_probe(file, closed);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string text = read_text(file);
        for (int fd : closed) EXPECT_NE(text.find(std::to_string(fd) + " /dev/null\n"), std::string::npos) << text;
        const size_t at = text.find("file ");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_GT(std::atoi(text.c_str() + at + 5), 2) << text;
        EXPECT_EQ(text.find("to standard"), std::string::npos) << text;
    }
    unlink(file.c_str());
}

TEST(ProcessStart, AFatalSignalGivesTheTerminalBackAndSaysSo) {
    int master = -1;
    termios found{};
    const std::string file = temp_name("crash"), err = temp_name("err");
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(e, STDERR_FILENO);
        execl(PROBE_PROGRAM, PROBE_PROGRAM, file.c_str(), "crash", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The pseudo-terminal's settings as the child found them (canonical, echoing).
    ASSERT_EQ(tcgetattr(master, &found), 0);
    int status = 0;
    // Read what the child writes to the terminal, so that it never blocks on a full one.
    for (;;) {
        char buffer[256];
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(master, &set);
        timeval wait{0, 20000};
        if (select(master + 1, &set, nullptr, nullptr, &wait) > 0 && read(master, buffer, sizeof buffer) <= 0) {
            waitpid(pid, &status, 0);
            break;
        }
    }
    const std::string text = read_text(err);
    // The signal's own course: the default action, or in a sanitizer build the sanitizer's
    // handler, which was there first (its report, then an exit status or an abort).
    if (text.find("AddressSanitizer") != std::string::npos) {
        EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) != 0) || WIFSIGNALED(status)) << status;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    }
    termios after{};
    ASSERT_EQ(tcgetattr(master, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), found.c_lflag & (ICANON | ECHO));
    EXPECT_NE(found.c_lflag & ICANON, 0u);
    EXPECT_NE(text.find("process_probe: stopped by signal SIGSEGV (a memory fault); the terminal's settings have "
                        "been given back\n"),
              std::string::npos)
        << text;
    close(master);
    unlink(file.c_str());
    unlink(err.c_str());
}

}  // namespace
