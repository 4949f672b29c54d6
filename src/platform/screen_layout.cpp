// The CPU composer of the monitor picture: palette look-up once per frame, each frame row
// expanded once and copied to every output row that shows it.
#include "platform/screen_layout.h"

#include <cstring>

#include "platform/video.h"

namespace platform {

namespace {

struct rgb_palette {
    uint8_t c[256][3];
};

rgb_palette palette_of(const vga_ports& ports) {
    rgb_palette p;
    for (int i = 0; i < 256; ++i) {
        const uint32_t v = ports.dac_rgb(i);
        p.c[i][0] = static_cast<uint8_t>(v >> 16);
        p.c[i][1] = static_cast<uint8_t>(v >> 8);
        p.c[i][2] = static_cast<uint8_t>(v);
    }
    return p;
}

void fill(uint8_t* out, const uint8_t* colour, int pixels) {
    for (int i = 0; i < pixels; ++i, out += 3) {
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
    }
}

// The picture's layout and its row loop, for `bytes` bytes a pixel: `fill(out, pixels)`
// writes the border's colour, `widen(out, frame_row, scale)` one frame row at `scale`
// pixels a unit and gives the end of what it wrote. A frame row that several output rows
// show is widened once and copied.
template <class Fill, class Widen>
void lay_out(const uint8_t* frame, int scale, bool with_border, size_t bytes, std::vector<uint8_t>& out, int& w,
             int& h, Fill fill, Widen widen) {
    if (scale < 1) scale = 1;
    const int edge = with_border ? border_units * scale : 0;
    const int pic_w = picture_units_w * scale;
    const int pic_h = picture_units_h * scale;
    w = pic_w + 2 * edge;
    h = pic_h + 2 * edge;
    const size_t stride = static_cast<size_t>(w) * bytes;
    out.resize(stride * static_cast<size_t>(h));
    uint8_t* picture = out.data();
    if (with_border) {
        fill(picture, w * edge);                                             // top
        fill(picture + stride * static_cast<size_t>(edge + pic_h), w * edge);   // bottom
    }
    int shown_row = -1;
    const uint8_t* previous = nullptr;
    for (int r = 0; r < pic_h; ++r) {
        uint8_t* line = picture + stride * static_cast<size_t>(edge + r);
        const int src = r * frame_height / pic_h;
        if (src == shown_row) {
            std::memcpy(line, previous, stride);
            continue;
        }
        fill(line, edge);
        fill(widen(line + static_cast<size_t>(edge) * bytes, frame + src * frame_width, scale), edge);
        shown_row = src;
        previous = line;
    }
}

}  // namespace

void compose(const vga_ports& ports, const uint8_t* frame, int scale, std::vector<uint8_t>& rgb,
             int& w, int& h, bool with_border) {
    const rgb_palette pal = palette_of(ports);
    const uint8_t* border = pal.c[ports.border()];
    lay_out(
        frame, scale, with_border, 3, rgb, w, h, [border](uint8_t* out, int pixels) { fill(out, border, pixels); },
        [&pal](uint8_t* p, const uint8_t* s, int units) {
            for (int x = 0; x < frame_width; ++x) {
                fill(p, pal.c[s[x]], units);
                p += static_cast<size_t>(units) * 3;
            }
            return p;
        });
}

void compose_indices(uint8_t border, const uint8_t* frame, int scale, std::vector<uint8_t>& index, int& w, int& h,
                     bool with_border) {
    lay_out(
        frame, scale, with_border, 1, index, w, h,
        [border](uint8_t* out, int pixels) { std::memset(out, border, static_cast<size_t>(pixels)); },
        [](uint8_t* p, const uint8_t* s, int units) {
            if (units == 1) return static_cast<uint8_t*>(std::memcpy(p, s, frame_width)) + frame_width;
            for (int x = 0; x < frame_width; ++x, p += units) std::memset(p, s[x], static_cast<size_t>(units));
            return p;
        });
}

void compose_raw(const vga_ports& ports, const uint8_t* frame, std::vector<uint8_t>& rgb) {
    const rgb_palette pal = palette_of(ports);
    rgb.resize(static_cast<size_t>(frame_bytes) * 3);
    uint8_t* out = rgb.data();
    for (int i = 0; i < frame_bytes; ++i, out += 3) {
        const uint8_t* c = pal.c[frame[i]];
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
    }
}

}  // namespace platform
