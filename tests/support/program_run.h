// Running a program of the project as its own process in a test: standard input from
// /dev/null, standard output and error caught, and a time limit.
#pragma once

#include <string>
#include <vector>

namespace program_run {

struct result {
    int status = -1;  // exit status; -1 killed by a signal or by the time limit
    std::string out, err;
};

struct options {
    // Killed after this many seconds; 0: no limit.
    int seconds = 60;
    // Replaces PATH for the program when set.
    const char* path = nullptr;
};

// Runs `program` with `args`; its output goes through files in `folder`, removed after.
result run(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
           const options& how = {});

std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);

}  // namespace program_run
