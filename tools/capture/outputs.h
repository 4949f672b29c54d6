// The files a capture writes. Every name is checked before any file is touched, so that a
// run refused at the start (a bad option, a missing data folder, a name that cannot be
// written) leaves every output as it was; each file is then made under a temporary name
// (or written straight to a device or FIFO) and put in place only when it is whole.
#pragma once

#include <string>

#include "options.h"
#include "out_file.h"

namespace capture {

class output_set {
public:
    // Checks the outputs of `o` (absolute names) without touching any: links followed,
    // --no-clobber, two options naming one file, the PNG folder. False with `error`.
    bool check(const options& o, std::string& error);
    // Opens them (after check): the line files for writing here, the others as names for
    // their writers (the sound device, ffmpeg).
    bool open(const options& o, std::string& error);

    out_file::output polls, frames, scenes, wav, video, audio, thumbnail;

    // Writes one whole record (a line, a frame) to `f`; false with `error`.
    static bool write(out_file::output& f, const void* data, size_t size, std::string& error);
    // Puts `f` in place if it was opened; false with `error`; a note (another program
    // wrote it meanwhile) is printed.
    static bool commit(out_file::output& f, std::string& error);
    // Removes every output not yet in place.
    void discard();
};

// Whether `dir` can take the PNG frames: made when it is missing; one that holds frames
// already ("frame-000000.png"...) only with `force`.
bool check_png_folder(const std::string& dir, bool force, std::string& error);

}  // namespace capture
