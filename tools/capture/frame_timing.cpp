// Parsing of times and sizes and the picture's place on a canvas.
#include "frame_timing.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/screen_layout.h"

namespace capture {

namespace {

// A run of digits at `at` (at most 9, so the value cannot overflow); false if none.
bool digits(const std::string& text, size_t& at, int64_t& value, size_t& count) {
    value = 0;
    count = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        if (++count > 9) return false;
        value = value * 10 + (text[at++] - '0');
    }
    return count > 0;
}

}  // namespace

bool parse_time(const std::string& text, int64_t& ms) {
    // Up to three fields separated by ':', the last may have a fraction; every field but
    // the first is below 60 and has two digits.
    size_t at = 0;
    std::vector<int64_t> fields;
    for (;;) {
        int64_t v = 0;
        size_t count = 0;
        if (!digits(text, at, v, count)) return false;
        if (!fields.empty() && (count != 2 || v >= 60)) return false;
        fields.push_back(v);
        if (at < text.size() && text[at] == ':' && fields.size() < 3) {
            ++at;
            continue;
        }
        break;
    }
    int64_t thousandths = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        int64_t v = 0;
        size_t count = 0;
        if (!digits(text, at, v, count) || count > 3) return false;
        for (size_t i = count; i < 3; ++i) v *= 10;
        thousandths = v;
    }
    if (at != text.size()) return false;
    int64_t seconds = 0;
    for (int64_t f : fields) seconds = seconds * 60 + f;
    ms = seconds * 1000 + thousandths;
    return true;
}

bool parse_size(const std::string& text, int& w, int& h) {
    static const struct {
        const char* name;
        int w, h;
    } names[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}, {"1440p", 2560, 1440}, {"2160p", 3840, 2160}};
    for (const auto& n : names)
        if (text == n.name) {
            w = n.w;
            h = n.h;
            return true;
        }
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int64_t values[2];
    const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
    for (int i = 0; i < 2; ++i) {
        size_t at = 0, count = 0;
        if (!digits(parts[i], at, values[i], count) || at != parts[i].size()) return false;
        if (values[i] < 2 || values[i] > max_canvas_side || values[i] % 2 != 0) return false;
    }
    if (values[0] * values[1] > max_canvas_pixels) return false;
    w = static_cast<int>(values[0]);
    h = static_cast<int>(values[1]);
    return true;
}

placement fit_picture(int w, int h) {
    placement p;
    p.scale = std::min(w / platform::content_units_w, h / platform::content_units_h);
    if (p.scale < 1) return placement{};
    p.x = (w - p.scale * platform::content_units_w) / 2 / 2 * 2;
    p.y = (h - p.scale * platform::content_units_h) / 2 / 2 * 2;
    return p;
}

}  // namespace capture
