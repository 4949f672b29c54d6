// Reading the show's data files, and the one way out when a file cannot be read.
#include "driver/data_files.h"

#include <cstdio>

#include "driver/data_check.h"
#include "driver/images.h"
#include "effects/font.h"
#include "platform/system.h"

// Loads each kind of data file in the same steps: read the bytes, warn about what is short or
// damaged, and pass them to the format's reader. A failed read ends the program through
// stop_reading, so the code after a read can take the bytes as present, though perhaps too few.
// The words file is the exception, as it may be absent.
void stop_reading(const read_failure& failure) {
    platform::fatal("cannot open \"%s\": %s", failure.name.c_str(), failure.why().c_str());
}

std::vector<uint8_t> read_or_stop(const char* name, size_t limit, size_t largest) {
    file_bytes contents = read_file(name, limit, largest);
    if (contents.failure) stop_reading(contents.failure);
    // The move is written out because a member of a local object is not moved implicitly on
    // return; without it the bytes would be copied.
    return std::move(contents.bytes);
}

uint32_t* load_grey(const char* name) {
    const std::vector<uint8_t> raw = read_or_stop(name, grey_pixels);
    warn_about(name, size_note(data_kind::grey_picture, raw.size()));
    return grey_image(raw);
}

uint32_t* load_image(const char* image, const char* palette) {
    const std::vector<uint8_t> palette_text = read_or_stop(palette, SIZE_MAX, palette_size_limit);
    palette_entries colours;
    const palette_reading reading = read_palette(palette_text, palette_header::three_lines, colours);
    // Passes on the reading just made, so the text is not parsed a second time for the note.
    warn_about(palette, palette_note(palette_text, palette_header::three_lines, reading, colours));
    const std::vector<uint8_t> raw = read_or_stop(image, map_entries);
    warn_about(image, size_note(data_kind::zoom_picture, raw.size()));
    return palette_image(raw, colours);
}

std::unique_ptr<texture> read_texture(const char* image, const char* palette) {
    const std::vector<uint8_t> texels = read_or_stop(image, whole_size(data_kind::texels));
    const std::vector<uint8_t> palette_text = read_or_stop(palette, SIZE_MAX, palette_size_limit);
    palette_entries colours;
    const palette_reading reading = read_palette(palette_text, palette_header::three_words, colours);
    // Both files have been read by now, so a palette that cannot be read stops the program before
    // any warning about the image appears.
    warn_about(image, size_note(data_kind::texels, texels.size()));
    warn_about(palette, palette_note(palette_text, palette_header::three_words, reading, colours));
    return make_texture(texels, colours);
}

void load_font(const char* name) {
    const std::vector<uint8_t> raw = read_or_stop(name, whole_size(data_kind::font));
    warn_about(name, size_note(data_kind::font, raw.size()));
    read_font(raw);
}

void load_words(const char* name) {
    file_bytes contents = read_file(name, words_file_limit);
    // Only a file that does not exist selects the built-in words; one that exists but cannot be
    // read stops the program below.
    if (contents.failure && contents.failure.reason == ENOENT) {
        words_reset();
        return;
    }
    if (contents.failure) stop_reading(contents.failure);
    std::vector<std::string> warnings;
    read_words(contents.bytes, warnings);
    // The reader has already taken the words by now, so these lines only report and stop nothing.
    for (const std::string& w : warnings) std::fprintf(stderr, "%s: %s\n", name, w.c_str());
}

void load_object_file(space& object, const char* name, int32_t tag, double scale) {
    const object_report report = object.read(read_or_stop(name), tag, scale);
    // Tests the object as it stands after the append, so a file that adds no faces to an object
    // that already has some gives no warning here.
    if (object.nplanes == 0) warn_about(name, object_note(object.nverts, 0, 0));
    // A negative face index means that no face named a missing vertex.
    if (report.face < 0) return;
    std::fprintf(stderr, "%s: face %d names vertex %d, but the object has %d vertices\n", name,
                 static_cast<int>(report.face), static_cast<int>(report.vertex),
                 static_cast<int>(report.vertices));
}
