// A small data set of the show's twenty files (without the song), written into a fresh
// temporary folder that becomes the current directory for the test.
#pragma once

#include <string>

#include "temp_folder.h"

class show_fixture {
public:
    show_fixture();
    ~show_fixture();
    const std::string& dir() const { return folder_.dir(); }

private:
    temp_folder folder_{"show-fixture"};
    std::string previous_;
};

// Writes the data files into `dir` (which must exist).
void write_show_data(const std::string& dir);
