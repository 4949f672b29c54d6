// What the show makes of a short or damaged data file, in words for the maker of the data:
// which part of it reads as 0. Each note is "" for a file the show reads whole; else one
// or more clauses joined by "; ", to follow the file's name on one line. The show prints
// them as warnings and goes on; `check-data` prints them in its report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "display/palette_file.h"

// The data files of the show, by how they are read.
enum class data_kind {
    grey_picture,   // "qrv1.raw": 320 x 200 grey levels
    zoom_picture,   // "suumi1.raw", "suumi2.raw": 128 x 128 mirrored, or 256 x 256
    texels,         // a texture's ".raw": 128 x 128 doubled, or 256 x 256
    font,           // "font.raw": 20 rows of 1024 bytes
};

// The size the show reads of a file of `kind`, and the note for a file of `size` bytes.
size_t whole_size(data_kind kind);
std::string size_note(data_kind kind, size_t size);

// A palette's text as the picture (three header lines) or texture (three header words)
// reader takes it: colours not read, words where numbers should be, numbers outside
// 0..255, and for a texture a header whose lines are not single words.
std::string palette_note(std::span<const uint8_t> text, palette_header header);
// The same for a text already read: what read_palette made of it with that header.
std::string palette_note(std::span<const uint8_t> text, palette_header header, const palette_reading& read,
                         const palette_entries& colours);

// An object read from its file with `faces` faces (all sides counted) and `bad_faces` of
// them naming a vertex the object does not have.
std::string object_note(int32_t vertices, int32_t faces, int32_t bad_faces);

// Writes "NAME: NOTE" to standard error when the note is not empty.
void warn_about(const char* name, const std::string& note);
