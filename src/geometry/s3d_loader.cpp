// `space::read`: the ".s3d" object file reader. Lines are taken the way
// a 120-character line buffer sees them, split at the first space into keyword and
// arguments, and the arguments are scanned as signed decimal integers; "vert" and "plane"
// lines append records, the setting lines change how the following lines are turned into
// records.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "arith.h"
#include "geometry/space.h"
#include "text_scan.h"

namespace {

// The line buffer holds 120 characters: at most 119 of a line plus the terminating zero.
constexpr size_t line_buffer = 120;

// Takes the text in the pieces a 120-character line buffer sees, a carriage return before
// a line feed belonging to the line end, so files with two-character line ends read
// exactly like files with one.
class line_reader {
public:
    explicit line_reader(std::span<const uint8_t> text) : at_(text.data()), end_(text.data() + text.size()) {}

    // Fills `buf` with the next piece of a line: characters up to and including the line
    // feed, or `size - 1` characters if the line is longer (the rest comes as the next
    // piece). Returns its length; 0 when the text has nothing more to give.
    size_t next(uint8_t* buf, size_t size) {
        size_t n = 0;
        while (n + 1 < size && at_ != end_) {
            const uint8_t c = get();
            buf[n++] = c;
            if (c == '\n') break;
        }
        return n;
    }

private:
    uint8_t get() {
        const uint8_t c = *at_++;
        if (c == '\r' && at_ != end_ && *at_ == '\n') return *at_++;
        return c;
    }

    const uint8_t* at_;
    const uint8_t* end_;
};

// Scans up to `count` integers into `values` as "%d" does, stopping at the first that
// cannot be read; values not read keep what they held.
void scan(std::span<const uint8_t> args, int32_t* values, int count) {
    text_scan::scanner numbers(args, text_scan::too_large::cap_like_percent_d);
    for (int i = 0; i < count; ++i) {
        int32_t v = 0;
        if (!numbers.number(v)) break;
        values[i] = v;
    }
}

// Keyword comparison ignoring the case of the letters A to Z only.
bool keyword_is(const uint8_t* word, size_t length, const char* keyword) {
    if (std::strlen(keyword) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(word[i]);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != keyword[i]) return false;
    }
    return true;
}

// The first corner of `face` that names no vertex of an object with `count` vertices, or
// nullptr when all three exist.
const int32_t* missing_corner(const plane& face, int32_t count) {
    for (const int32_t* corner : {&face.a, &face.b, &face.c})
        if (*corner < 0 || *corner >= count) return corner;
    return nullptr;
}

}  // namespace

object_report space::read(std::span<const uint8_t> text, int32_t tag, double scale) {
    const int32_t base = vertex_count();
    const int32_t first_face = nplanes;

    // State of this load: the numbers shared by "vert" and "plane" lines and the settings.
    int32_t numbers[3] = {0, 0, 0};
    int32_t front = 1, back = 0;
    int32_t texture_scale = 65536;
    int32_t offset[3] = {0, 0, 0};

    line_reader reader(text);
    uint8_t piece[line_buffer];
    for (size_t n; (n = reader.next(piece, sizeof piece)) > 0;) {
        // A zero byte ends the line's text, as in a string: before the first space it puts
        // the keyword out of the table, after it the scanning stops there.
        const uint8_t* line = piece;
        const uint8_t* end = piece + n;
        const uint8_t* space_at = std::find(line, end, uint8_t{' '});
        if (space_at == end) continue;  // all keyword, line end included: matches nothing
        const size_t length = static_cast<size_t>(space_at - line);
        const std::span<const uint8_t> args(space_at + 1, end);

        if (keyword_is(line, length, "vert")) {
            scan(args, numbers, 3);
            const int32_t x = numbers[0], y = numbers[1], z = numbers[2];
            // The offset and scale move the geometry; the texture follows the numbers as read.
            const int32_t px_ = wrap::trunc(static_cast<double>(wrap::add(x, offset[0])) * scale);
            const int32_t py_ = wrap::trunc(static_cast<double>(wrap::add(y, offset[1])) * scale);
            const int32_t pz_ = wrap::trunc(static_cast<double>(wrap::add(z, offset[2])) * scale);
            add_vertex(vertex(px_, py_, pz_, wrap::mul(wrap::add(x, y), texture_scale),
                              wrap::mul(wrap::add(y, z), texture_scale), tag));
        } else if (keyword_is(line, length, "plane")) {
            scan(args, numbers, 3);
            const int32_t i = wrap::add(numbers[0], base);
            const int32_t j = wrap::add(numbers[1], base);
            const int32_t k = wrap::add(numbers[2], base);
            if (front != 0) add_plane(plane(i, j, k, nullptr, 0, tag));
            if (back != 0) add_plane(plane(k, j, i, nullptr, 0, tag));
        } else if (keyword_is(line, length, "side1")) {
            scan(args, &front, 1);
        } else if (keyword_is(line, length, "side2")) {
            scan(args, &back, 1);
        } else if (keyword_is(line, length, "txt_scale")) {
            scan(args, &texture_scale, 1);
        } else if (keyword_is(line, length, "cam")) {
            scan(args, offset, 3);
        }
    }

    // Faces may name vertices that come later in the file, so they are checked only now.
    // Such faces are kept (the camera skips them); the first one is reported.
    for (int32_t n = first_face; n < nplanes; ++n) {
        const int32_t* corner = missing_corner(planes[static_cast<size_t>(n)], nverts);
        if (corner != nullptr) return {n, *corner, nverts};
    }
    return {};
}
