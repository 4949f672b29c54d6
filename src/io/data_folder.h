// Where the show's data files are when no folder is given.
#pragma once

#include <string>

namespace data_folder {

// The folder the program was started in, where it holds the show's song ("hmm.xm"): a show
// of one's own is played by starting the program in its folder. Else the data installed
// with the program (share/kuvakalastamo beside the folder of the installed programs). Else
// the starting folder ("."), whose missing files are then reported as ever (a program run
// from the build tree does not look for the build's data: a folder without its song is
// reported, not silently replaced).
std::string find();

// The same, with the program's own path given (for the tests): `program` is the
// executable's absolute path, or empty where it is not known.
std::string find(const std::string& program);

}  // namespace data_folder
