// Contact sheets for looking at the show's data the way the show shows it.
#pragma once

#include <string>

namespace sheet {

// Reads the data files from `data_dir` with the show's own loaders and draws every picture
// and texture through its own palette and, beside each, through the display's fixed
// palette (what the screen shows); then each object drawn by the show's camera over its
// scene's background, from a few angles, as displayed and (the last) in true colour.
// `apart`: the pictures go to `path` and the scenes to `path` with "-scenes" before
// ".png"; else both go to `path`, the scenes below the pictures. Every file the sheet
// reads must be readable (the show's own reader ends the program on one that is not).
bool write_sheet(const std::string& path, const std::string& data_dir, bool apart, std::string& error);

}  // namespace sheet
