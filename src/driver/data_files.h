// The driver's edge for the show's data files. Every file is read here and its bytes
// handed to the format's reader; a file that cannot be opened or read ends the program
// with `cannot open "NAME": REASON` and status 1, the screen back in text mode. A file
// that is short or damaged is read all the same; one line on standard error names it and
// says what reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/texture.h"
#include "geometry/space.h"
#include "io/file.h"

// Ends the program for a file that could not be opened or read.
[[noreturn]] void stop_reading(const read_failure& failure);

// The file's bytes from its start, at most `limit` of them; a short file is not an error.
std::vector<uint8_t> read_or_stop(const char* name, size_t limit = SIZE_MAX);

// The ".raw" image loaders (driver/images.h) on the named files: the grey logo, and a
// picture through its palette (the palette is read first).
uint32_t* load_grey(const char* name);
uint32_t* load_image(const char* image, const char* palette);

// The texture block of a texel image and its palette (the image is read first), with a
// warning on standard error for a file that is short or damaged (what reads as 0).
std::unique_ptr<texture> read_texture(const char* image, const char* palette);

// "font.raw" into the glyph store.
void load_font(const char* name);

// The floating words from `name` ("words.txt"), when the folder has that file; the show's
// own words when it has not. Each entry the file gets wrong is named on standard error.
constexpr size_t words_file_limit = 1 << 16;
void load_words(const char* name);

// Appends an ".s3d" file to `object`. A face that names a vertex the object does not have
// is kept (the camera skips it) and reported once on standard error; so is an object left
// without faces (it draws nothing).
void load_object_file(space& object, const char* name, int32_t tag, double scale);
