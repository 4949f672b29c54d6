// The show's data files, made from code: pictures and palettes, textures, objects, font
// and song. Every maker is deterministic: the same bytes on every run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "paint.h"

namespace mk {

struct data_file {
    std::string name;
    std::vector<uint8_t> bytes;
};

// A picture with its palette as the show's files hold it. A grey picture (the logo) has
// no palette file: its bytes are grey levels.
struct picture {
    std::string name;  // file name without ".raw"
    image8 image;
    bool grey = false;
};

std::vector<picture> make_pictures();     // qrv1, suumi1, suumi2 and the five textures
std::vector<data_file> make_objects();    // the five ".s3d" files
std::vector<uint8_t> make_font();         // "font.raw"


// Every file, in a fixed order; `progress` (if given) hears each name as it is made.
std::vector<data_file> make_all(const std::function<void(const std::string&)>& progress = {});

// Writes the files into `dir` (made if missing); false with a message in `error` on failure.
bool write_all(const std::vector<data_file>& files, const std::string& dir, std::string& error);

}  // namespace mk
