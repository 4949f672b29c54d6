// Running a tool of the project as its own process in a test, with a time limit, and the
// scratch folder the test writes its files into.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "temp_folder.h"

namespace tool_run {

using program_run::read_text;
using program_run::result;
using program_run::write_text;

// A folder of its own for one test, removed with it.
class scratch : public temp_folder {
public:
    scratch() : temp_folder("tool-test") {}
    // Every file in the folder.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir())) names.push_back(e.path().filename());
        return names;
    }
    result run(const std::string& program, const std::vector<std::string>& args, int seconds = 60) const {
        return program_run::run(dir(), program, args, {seconds});
    }
};

}  // namespace tool_run
