// Notes on short and damaged data files, from the same rules the readers follow.
#include "driver/data_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/images.h"

namespace {

// Puts into words what the readers will make of a data file that does not have the expected size
// or contents. The notes are built from sizes, counts and parsed colours, and nothing here changes
// the data. An empty string means there is nothing to report, and the functions that combine or
// print notes rely on that. The palette check collects several findings in one note, while the
// size and object checks return at the first case that fits.
constexpr size_t small_picture = 128 * 128;

// An empty side drops out along with its separator, so a caller can start from an empty note and
// add clauses without testing whether one came before.
std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "; " + b;
}

std::string count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Line number (from 1) of the byte at `offset`.
size_t line_of(std::span<const uint8_t> text, size_t offset) {
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), '\n'));
}

// The word at `offset`, cut short and with unprintable bytes shown as '?'.
std::string word_at(std::span<const uint8_t> text, size_t offset) {
    std::string word;
    for (size_t i = offset; i < text.size() && word.size() < 16; ++i) {
        const uint8_t c = text[i];
        if (c == ' ' || (c >= '\t' && c <= '\r')) break;
        word += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    return word;
}

}  // namespace

size_t whole_size(data_kind kind) {
    switch (kind) {
    case data_kind::grey_picture: return grey_pixels;
    case data_kind::zoom_picture: return map_entries;
    case data_kind::texels: return map_entries;
    case data_kind::font: return 20 * 1024;
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return 0;
}

std::string size_note(data_kind kind, size_t size) {
    const size_t whole = whole_size(kind);
    const bool small_ok = kind == data_kind::zoom_picture || kind == data_kind::texels;
    // 16384 bytes is a complete file only for the two kinds that also exist as 128 x 128; for a
    // font or the grey picture it is a short one.
    if (size == whole || (small_ok && size == small_picture)) return "";
    // Returning here for a longer file keeps the unsigned whole - size below from wrapping round.
    if (size > whole) return "the " + std::to_string(size - whole) + " bytes past the first " +
                             std::to_string(whole) + " are not read";
    std::string what;
    switch (kind) {
    case data_kind::grey_picture: what = "pixels past its end read as 0 (black)"; break;
    case data_kind::zoom_picture:
        what = "not a 128 x 128 picture (16384 bytes), so it is read as rows of 256 and the " +
               std::to_string(whole - size) + " pixels past its end read as colour 0";
        break;
    case data_kind::texels:
        what = "not a 128 x 128 texture (16384 bytes), so it is read as rows of 256 and the " +
               std::to_string(whole - size) + " texels past its end read as colour 0";
        break;
    case data_kind::font: what = "glyph pixels past its end read as 0 (blank)"; break;
    }
    std::string note = std::to_string(size) + " of " + std::to_string(whole) + " bytes";
    // The wording differs because these two texts start with a noun and the others with "not a". A
    // font of 20000 bytes gives "20000 of 20480 bytes; the glyph pixels past its end read as 0
    // (blank)".
    if (kind == data_kind::grey_picture || kind == data_kind::font) note += "; the " + what;
    else note += ": " + what;
    return note;
}

std::string palette_note(std::span<const uint8_t> text, palette_header header) {
    palette_entries colours;
    const palette_reading read = read_palette(text, header, colours);
    // Hands the fresh reading to the overload below, so both entry points give the same note.
    return palette_note(text, header, read, colours);
}

std::string palette_note(std::span<const uint8_t> text, palette_header header, const palette_reading& read,
                         const palette_entries& colours) {
    std::string note;
    // A full palette is 256 x 3 = 768 numbers. The count of whole colours is also the index of the
    // first incomplete one: 100 numbers make 33 whole colours, 0 to 32, with one number left over,
    // so the note names the rest of colour 33 and colours 34 to 255.
    if (read.numbers < 768) {
        const int read_whole = read.numbers / 3;
        const bool partly = read.numbers % 3 != 0;
        auto from = [](int c) { return c == 255 ? std::string("colour 255") : "colours " + std::to_string(c) + " to 255"; };
        const std::string rest = partly ? "the rest of colour " + std::to_string(read_whole) +
                                              (read_whole < 255 ? " and " + from(read_whole + 1) : std::string()) +
                                              " read as 0 (black)"
                                        : from(read_whole) + (read_whole == 255 ? " reads" : " read") + " as 0 (black)";
        // Stopping before the end means a word that is not a number was met, and the note quotes
        // it; at the end there is no word to quote.
        const bool at_end = read.stopped_at >= text.size();
        note = "only " + std::to_string(read_whole) + " of 256 colours are read (" +
               (at_end ? std::string("the file ends") : "the numbers stop at \"" + word_at(text, read.stopped_at) + "\"") +
               " on line " + std::to_string(line_of(text, read.stopped_at)) + "); " + rest;
    }
    int outside = 0, first = -1;
    // Looks at completely read colours only; a partly read last one is left to the clause above.
    for (int i = 0; i < read.numbers / 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (colours[i][k] < 0 || colours[i][k] > 255) {
                if (first < 0) first = i;
                ++outside;
                // Counts a colour once, however many of its three numbers are out of range.
                break;
            }
    if (outside > 0) {
        const char* effect = header == palette_header::three_lines
                                 ? "the picture takes such a number unclamped, so it spills into the next colour channel"
                                 : "the texture clamps it to 0..255";
        note = join(note, count(static_cast<size_t>(outside), "colour has", "colours have") +
                              " a number outside 0..255 (the first is colour " + std::to_string(first) + ": " +
                              std::to_string(colours[first][0]) + " " + std::to_string(colours[first][1]) + " " +
                              std::to_string(colours[first][2]) + "); " + effect);
    }
    if (header == palette_header::three_words) {
        // The other reader skips three lines: where the two disagree, a header line holds
        // more than one word and the texture's colours are read shifted.
        palette_entries by_lines;
        const palette_reading lines = read_palette(text, palette_header::three_lines, by_lines);
        // The entries are compared as well as the counts, since equal counts can hide shifted
        // values. With header lines "a b", "c" and "5", skipping three words ends after "c", so 5
        // is taken as the first colour number.
        if (lines.numbers != read.numbers || std::memcmp(by_lines, colours, sizeof colours) != 0)
            note = join(note, "its three header lines are not three single words, so the texture's colours are "
                              "read from other numbers than the lines after the header");
    }
    return note;
}

std::string object_note(int32_t vertices, int32_t faces, int32_t bad_faces) {
    // Tested before the bad faces, since without faces there are none to name.
    if (faces == 0) return vertices == 0 ? "no vertices and no faces: the object draws nothing"
                                         : "no faces: the object draws nothing";
    if (bad_faces > 0)
        return count(static_cast<size_t>(bad_faces), "face names", "faces name") +
               " a vertex the object does not have; the camera skips " + (bad_faces == 1 ? "it" : "them");
    return "";
}

void warn_about(const char* name, const std::string& note) {
    // The note goes in as an argument, not as the format, because it may quote a word from the
    // file that contains a percent sign.
    if (!note.empty()) std::fprintf(stderr, "%s: %s\n", name, note.c_str());
}
