// The check of a data folder: every file the show reads, in the order it reads them, with
// what the show will make of it, and the song followed in play order.
#pragma once

#include <string>

namespace check_data {

// Exit statuses.
enum verdict : int {
    plays_to_end = 0,      // every file the show reaches can be read, and the song ends the show
    stops_on_error = 1,    // a file the show reaches cannot be read (or the song cannot be played)
    never_ends = 2,        // the show never ends by itself
};


// Checks the folder `dir` and writes the report to `out`. Returns the verdict.
verdict check_folder(const std::string& dir, std::string& out);

// Whether every picture, palette, object and the font of `dir` can be read (the contact
// sheet reads them all); if not, `error` names the first that cannot.
bool all_readable(const std::string& dir, std::string& error);

}  // namespace check_data
