// A program with the start-up every program has: opens a file and writes a line to each of
// standard output and error, then, when asked, makes the terminal raw and dies of a fault.
//   process_probe FILE [crash]
// FILE gets the names of descriptors 0, 1 and 2 and the number the file itself got.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/terminal.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string text;
    for (int i = 0; i <= 2; ++i) {
        char target[256] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(i);
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        text += std::to_string(i) + " " + (n > 0 ? target : "closed") + "\n";
    }
    text += "file " + std::to_string(fd) + "\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 3;
    std::printf("to standard output\n");
    std::fflush(stdout);
    std::fprintf(stderr, "to standard error\n");
    if (argc > 2 && std::strcmp(argv[2], "crash") == 0) {
        platform::terminal::prepare();   // raw, when standard input is a terminal
        // As a fault does (a null store itself would be caught by the sanitizers first).
        std::raise(SIGSEGV);
    }
    close(fd);
    return 0;
}
