// `space::load`: the ".s3d" object file reader. Lines are read the way a 120-character
// line buffer sees them, split at the first space into keyword and arguments, and the
// arguments are scanned as signed decimal integers; "vert" and "plane" lines append
// records, the setting lines change how the following lines are turned into records.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "arith.h"
#include "geometry/space.h"

namespace {

// The line buffer holds 120 characters: at most 119 of a line plus the terminating zero.
constexpr size_t line_buffer = 120;

// Reads the file as text in which a carriage return before a line feed belongs to the line
// end, so files with two-character line ends read exactly like files with one.
class line_reader {
public:
    explicit line_reader(std::FILE* f) : f_(f) {}

    // Fills `buf` with the next piece of a line: characters up to and including the line
    // feed, or `size - 1` characters if the line is longer (the rest comes as the next
    // piece), zero-terminated. False when the file has nothing more to give.
    bool next(char* buf, size_t size) {
        size_t n = 0;
        while (n + 1 < size) {
            const int c = get();
            if (c == EOF) break;
            buf[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        buf[n] = '\0';
        return n > 0;
    }

private:
    int get() {
        const int c = std::getc(f_);
        if (c != '\r') return c;
        const int d = std::getc(f_);
        if (d == '\n') return '\n';
        if (d != EOF) std::ungetc(d, f_);
        return c;
    }

    std::FILE* f_;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads one optionally signed decimal integer after any white space, as the C library's
// "%d" conversion does. Digits beyond what 64 bits hold saturate (as strtol's do), and the
// value kept is the low 32 bits of that, which is what "%d" stores on this platform, so
// "4294967297" reads as 1. Returns the position after the number, or null if none is there.
const char* scan_int(const char* p, int32_t& out) {
    while (is_blank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') return nullptr;
    const uint64_t limit = negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    const uint64_t value = negative ? 0 - magnitude : magnitude;
    out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return p;
}

// Scans up to `count` integers into `values`, stopping at the first that cannot be read;
// values not read keep what they held.
void scan(const char* args, int32_t* values, int count) {
    for (int i = 0; i < count && args != nullptr; ++i) {
        int32_t v = 0;
        args = scan_int(args, v);
        if (args != nullptr) values[i] = v;
    }
}

// Keyword comparison ignoring the case of the letters A to Z only.
bool keyword_is(const char* word, size_t length, const char* keyword) {
    if (std::strlen(keyword) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = word[i];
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

int32_t space::load(const char* name, int32_t tag, double scale) {
    const int32_t base = vertex_count();
    const int32_t first_face = nplanes;
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return -1;

    // State of this load: the numbers shared by "vert" and "plane" lines and the settings.
    int32_t numbers[3] = {0, 0, 0};
    int32_t front = 1, back = 0;
    int32_t texture_scale = 65536;
    int32_t offset[3] = {0, 0, 0};

    line_reader reader(f);
    char line[line_buffer];
    while (reader.next(line, sizeof line)) {
        const char* space_at = std::strchr(line, ' ');
        if (space_at == nullptr) continue;  // all keyword, line end included: matches nothing
        const size_t length = static_cast<size_t>(space_at - line);
        const char* args = space_at + 1;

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
    // A read that failed is not the end of the file: a directory opens like a file but
    // cannot be read, and a device may report an error. The load then fails like a file
    // that cannot be opened, with errno telling why.
    const bool failed = std::ferror(f) != 0;
    const int reason = errno;
    std::fclose(f);
    if (failed) {
        errno = reason;
        return -1;
    }

    // Faces may name vertices that come later in the file, so they are checked only now.
    // Such faces are kept (the camera skips them); one line tells which file is at fault.
    for (int32_t n = first_face; n < nplanes; ++n) {
        const int32_t* corner = missing_corner(planes[static_cast<size_t>(n)], nverts);
        if (corner == nullptr) continue;
        std::fprintf(stderr, "%s: face %d names vertex %d, but the object has %d vertices\n", name,
                     static_cast<int>(n), static_cast<int>(*corner), static_cast<int>(nverts));
        break;
    }
    return 0;
}
