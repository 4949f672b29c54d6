// The image loaders: headerless 8-bit ".raw" pictures, turned into true-colour images
// either as grey levels or through a text ".pal" palette, with 128 x 128 pictures
// mirrored into a seamless 256 x 256 tile.
#include "driver/images.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arith.h"
#include "frame.h"
#include "platform/system.h"

namespace {

constexpr size_t grey_pixels = frame_words;  // a whole frame
constexpr size_t map_entries = 65536;       // 256 x 256
constexpr size_t small_picture = 16384;     // 128 x 128

struct colour {
    int32_t r, g, b;
};

// Reads the numbers of a palette the way a "%d" scan does: white space skipped, an
// optional sign, then decimal digits. Once a number fails to scan (end of file or a
// character that does not start a number) every later scan fails too, so the entries
// not read keep their value. Digits past the 32-bit range wrap instead of overflowing.
class number_reader {
public:
    explicit number_reader(std::string text) : text_(std::move(text)) {}

    bool next(int32_t& out) {
        if (failed_) return false;
        while (at_ < text_.size() && is_space(text_[at_])) ++at_;
        size_t i = at_;
        bool negative = false;
        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) negative = text_[i++] == '-';
        if (i >= text_.size() || !is_digit(text_[i])) {
            failed_ = true;
            return false;
        }
        int32_t value = 0;
        for (; i < text_.size() && is_digit(text_[i]); ++i) {
            value = wrap::add(wrap::mul(value, 10), text_[i] - '0');
        }
        at_ = i;
        out = negative ? wrap::neg(value) : value;
        return true;
    }

private:
    static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    std::string text_;
    size_t at_ = 0;
    bool failed_ = false;
};

std::FILE* open_or_stop(const char* name, const char* mode) {
    std::FILE* f = std::fopen(name, mode);
    if (!f) platform::fatal_open(name);
    return f;
}

// The palette: three header lines skipped whole (so a header may hold blanks), then
// 256 entries of red, green and blue. Entries the file does not hold are black.
std::vector<colour> read_palette(const char* name) {
    std::FILE* f = open_or_stop(name, "r");
    char line[1000];
    for (int i = 0; i < 3; ++i) {
        if (!std::fgets(line, sizeof line, f)) break;
    }
    std::string rest;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) rest.append(chunk, got);
    platform::close_read(f, name);

    std::vector<colour> table(256, colour{0, 0, 0});
    number_reader numbers(std::move(rest));
    for (colour& c : table) {
        numbers.next(c.r);
        numbers.next(c.g);
        numbers.next(c.b);
    }
    return table;
}

}  // namespace

uint32_t* load_grey(const char* name) {
    std::FILE* f = open_or_stop(name, "rb");
    // A short file is not an error: the pixels it does not hold are black.
    std::vector<uint8_t> bytes(grey_pixels, 0);
    size_t got = std::fread(bytes.data(), 1, grey_pixels, f);
    (void)got;
    platform::close_read(f, name);

    uint32_t* image = new uint32_t[grey_pixels];
    for (size_t i = 0; i < grey_pixels; ++i) image[i] = bytes[i] * 0x010101u;
    return image;
}

uint32_t* load_image(const char* image_name, const char* palette_name) {
    const std::vector<colour> table = read_palette(palette_name);

    // Any picture but a 128 x 128 one is read whole, up to 256 x 256, and used in file
    // order, 256 to a row; entries the file does not reach are index 0.
    std::FILE* f = open_or_stop(image_name, "rb");
    std::vector<uint8_t> map(map_entries, 0);
    const size_t n = std::fread(map.data(), 1, map_entries, f);
    platform::close_read(f, image_name);

    if (n == small_picture) {
        // File row j, column k goes to the cells (j, k), (255 - j, k), (j, 255 - k) and
        // (255 - j, 255 - k), cell (x, y) at y * 256 + x: the picture transposed in the
        // top-left quadrant and mirrored into the other three, so the tile is seamless.
        std::vector<uint8_t> mirrored(map_entries);
        for (size_t s = 0; s < small_picture; ++s) {
            const size_t j = s / 128, k = s % 128;
            const uint8_t b = map[s];
            mirrored[k * 256 + j] = b;
            mirrored[k * 256 + (255 - j)] = b;
            mirrored[(255 - k) * 256 + j] = b;
            mirrored[(255 - k) * 256 + (255 - j)] = b;
        }
        map = std::move(mirrored);
    }

    // No clamp: a component outside 0..255 spills into its neighbour channel.
    uint32_t* image = new uint32_t[map_entries];
    for (size_t i = 0; i < map_entries; ++i) {
        const colour& c = table[map[i]];
        image[i] = static_cast<uint32_t>(
            wrap::add(wrap::add(wrap::mul(c.r, 65536), wrap::mul(c.g, 256)), c.b));
    }
    return image;
}
