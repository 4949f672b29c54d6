// Reading the show's data files, and the one way out when a file cannot be read.
#include "driver/data_files.h"

#include <cerrno>
#include <cstdio>

#include "driver/images.h"
#include "effects/font.h"
#include "platform/system.h"

void stop_reading(const read_failure& failure) {
    errno = failure.reason;
    platform::fatal_open(failure.name.c_str());
}

std::vector<uint8_t> read_or_stop(const char* name, size_t limit) {
    file_bytes contents = read_file(name, limit);
    if (contents.failure) stop_reading(contents.failure);
    return std::move(contents.bytes);
}

uint32_t* load_grey(const char* name) { return grey_image(read_or_stop(name, grey_pixels)); }

uint32_t* load_image(const char* image, const char* palette) {
    const std::vector<uint8_t> palette_text = read_or_stop(palette);
    return palette_image(read_or_stop(image, map_entries), palette_text);
}

void load_font(const char* name) {
    constexpr size_t font_file_bytes = 20 * 1024;
    read_font(read_or_stop(name, font_file_bytes));
}

void load_object_file(space& object, const char* name, int32_t tag, double scale) {
    const object_report report = object.read(read_or_stop(name), tag, scale);
    if (report.face < 0) return;
    std::fprintf(stderr, "%s: face %d names vertex %d, but the object has %d vertices\n", name,
                 static_cast<int>(report.face), static_cast<int>(report.vertex),
                 static_cast<int>(report.vertices));
}
