// Contact sheets for looking at the show's data the way the show shows it.
#pragma once

#include <string>

namespace mk {

// Reads the data files from `data_dir` with the show's own loaders and writes two PNGs:
// `path` with every picture and texture through its own palette and, beside each, through
// the display's fixed palette; and `path` with "-scenes" before ".png" with each object
// drawn by the show's camera over its scene's background, from a few angles, in true
// colour and as displayed.
bool write_sheet(const std::string& path, const std::string& data_dir, std::string& error);

}  // namespace mk
