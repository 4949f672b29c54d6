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

}  // namespace

void compose(const vga_ports& ports, const uint8_t* frame, int scale, std::vector<uint8_t>& rgb,
             int& w, int& h, bool with_border) {
    if (scale < 1) scale = 1;
    const rgb_palette pal = palette_of(ports);
    const int edge = with_border ? border_units * scale : 0;
    const int pic_w = picture_units_w * scale;
    const int pic_h = picture_units_h * scale;
    w = pic_w + 2 * edge;
    h = pic_h + 2 * edge;
    const size_t stride = static_cast<size_t>(w) * 3;
    rgb.resize(stride * static_cast<size_t>(h));
    uint8_t* out = rgb.data();

    const uint8_t* border = pal.c[ports.border()];
    if (with_border) {
        fill(out, border, w * edge);                                       // top
        fill(out + stride * static_cast<size_t>(edge + pic_h), border, w * edge);   // bottom
    }
    int shown_row = -1;
    const uint8_t* previous = nullptr;
    for (int r = 0; r < pic_h; ++r) {
        uint8_t* line = out + stride * static_cast<size_t>(edge + r);
        const int src = r * frame_height / pic_h;
        if (src == shown_row) {
            std::memcpy(line, previous, stride);
            continue;
        }
        fill(line, border, edge);
        uint8_t* p = line + static_cast<size_t>(edge) * 3;
        const uint8_t* s = frame + src * frame_width;
        for (int x = 0; x < frame_width; ++x) {
            fill(p, pal.c[s[x]], scale);
            p += static_cast<size_t>(scale) * 3;
        }
        fill(p, border, edge);
        shown_row = src;
        previous = line;
    }
}

void compose_indices(uint8_t border, const uint8_t* frame, int scale, std::vector<uint8_t>& index, int& w, int& h,
                     bool with_border) {
    if (scale < 1) scale = 1;
    const int edge = with_border ? border_units * scale : 0;
    const int pic_w = picture_units_w * scale;
    const int pic_h = picture_units_h * scale;
    w = pic_w + 2 * edge;
    h = pic_h + 2 * edge;
    const size_t stride = static_cast<size_t>(w);
    index.resize(stride * static_cast<size_t>(h));
    uint8_t* out = index.data();
    if (with_border) {
        std::memset(out, border, stride * static_cast<size_t>(edge));
        std::memset(out + stride * static_cast<size_t>(edge + pic_h), border, stride * static_cast<size_t>(edge));
    }
    int shown_row = -1;
    const uint8_t* previous = nullptr;
    for (int r = 0; r < pic_h; ++r) {
        uint8_t* line = out + stride * static_cast<size_t>(edge + r);
        const int src = r * frame_height / pic_h;
        if (src == shown_row) {
            std::memcpy(line, previous, stride);
            continue;
        }
        std::memset(line, border, static_cast<size_t>(edge));
        uint8_t* p = line + edge;
        const uint8_t* s = frame + src * frame_width;
        if (scale == 1) {
            std::memcpy(p, s, frame_width);
            p += frame_width;
        } else {
            for (int x = 0; x < frame_width; ++x, p += scale) std::memset(p, s[x], static_cast<size_t>(scale));
        }
        std::memset(p, border, static_cast<size_t>(edge));
        shown_row = src;
        previous = line;
    }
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
