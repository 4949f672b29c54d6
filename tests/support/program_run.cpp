/*
 * Starts a child with fork() and execv(), waits for it with or without a limit, then reads back
 * what it printed. The child writes to two files rather than pipes, so long output cannot block it
 * while the parent only waits. The file names are fixed, so runs that overlap in time need
 * different folders.
 */
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace program_run {

std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

result run(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
           const options& how) {
    const std::string out = folder + "/.stdout", err = folder + "/.stderr";
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, so that vector must be complete before the
    // loop and stay unchanged until execv().
    for (std::string& s : all) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int n = open("/dev/null", O_RDONLY);
        dup2(o, 1);
        dup2(e, 2);
        dup2(n, 0);
        if (how.path) setenv("PATH", how.path, 1);
        execv(program.c_str(), argv.data());
        // Reached only when execv() fails; _exit() skips the exit handlers and the unflushed
        // output copied from the parent.
        _exit(126);
    }
    int status = 0;
    if (how.seconds <= 0) {
        waitpid(pid, &status, 0);
    } else {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(how.seconds);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                kill(pid, SIGKILL);
                // Reaps the killed child; the -1 set next makes the result report the limit
                // instead of decoding a wait status.
                waitpid(pid, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    result r;
    r.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_text(out);
    r.err = read_text(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

}  // namespace program_run
