// Composing the screen as 4:2:0 planes. The output rows and columns follow the RGB
// composer's rule: picture row r shows frame row r * 200 / (240 * scale), column c frame
// column c / scale, with the border's palette entry around it.
#include "yuv_picture.h"

#include <cmath>
#include <cstring>

#include "platform/screen_layout.h"
#include "platform/video.h"

namespace capture {

// Turns a frame of palette indices into planar YUV. The palette is converted first, into three
// tables; then a list gives for every output row the index row it shows, and both the luma and the
// chroma passes read through that list. The index rows may lie in the caller's frame or in `rows`,
// so both must stay unchanged until the planes are written. `out` carries the black surround over
// from one frame to the next.
void bt709_limited(int r, int g, int b, uint8_t& y, uint8_t& cb, uint8_t& cr) {
    const double rr = r / 255.0, gg = g / 255.0, bb = b / 255.0;
    const double luma = 0.2126 * rr + 0.7152 * gg + 0.0722 * bb;
    y = static_cast<uint8_t>(std::floor(16 + 219 * luma + 0.5));
    // The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which bring the differences into
    // -0.5..0.5 and the results into 16..240. Pure red (255, 0, 0) gives Y 63, Cb 102, Cr 240.
    cb = static_cast<uint8_t>(std::floor(128 + 224 * (bb - luma) / 1.8556 + 0.5));
    cr = static_cast<uint8_t>(std::floor(128 + 224 * (rr - luma) / 1.5748 + 0.5));
}

void compose_yuv420(const picture_layout& layout, const platform::vga_ports& ports, const uint8_t* frame,
                    std::vector<uint8_t>& rows, std::vector<uint8_t>& out) {
    int w = 0, h = 0;
    output_size(layout, w, h);
    uint8_t ytab[256], cbtab[256], crtab[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t v = ports.dac_rgb(i);
        bt709_limited(static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255), static_cast<int>(v & 255), ytab[i],
                      cbtab[i], crtab[i]);
    }

    // The picture's palette indices, one row pointer per output row: the raw frame's own
    // rows, or expanded frame rows and one border row, each made once.
    const int scale = layout.raw ? 1 : layout.scale;
    const int edge = layout.raw ? 0 : platform::border_units * scale;
    const int pic_w = layout.raw ? platform::frame_width : platform::picture_units_w * scale;
    const int pic_h = layout.raw ? platform::frame_height : platform::picture_units_h * scale;
    const int pw = pic_w + 2 * edge, ph = pic_h + 2 * edge;
    std::vector<const uint8_t*> line(static_cast<size_t>(ph));
    if (layout.raw) {
        for (int r = 0; r < ph; ++r) line[static_cast<size_t>(r)] = frame + r * platform::frame_width;
    } else {
        const size_t row_bytes = static_cast<size_t>(pw);
        // One row more than the frame has: the last is the border row. The size must be settled
        // before `line` takes pointers into the buffer.
        rows.resize(row_bytes * (platform::frame_height + 1));
        const uint8_t border = ports.border();
        uint8_t* border_row = rows.data() + row_bytes * platform::frame_height;
        std::memset(border_row, border, row_bytes);
        for (int src = 0; src < platform::frame_height; ++src) {
            uint8_t* p = rows.data() + row_bytes * static_cast<size_t>(src);
            std::memset(p, border, static_cast<size_t>(edge));
            p += edge;
            const uint8_t* s = frame + src * platform::frame_width;
            // Each index is repeated `scale` times. The row comes out exactly full when
            // picture_units_w equals frame_width.
            for (int x = 0; x < platform::frame_width; ++x, p += scale) std::memset(p, s[x], static_cast<size_t>(scale));
            std::memset(p, border, static_cast<size_t>(edge));
        }
        // Frame rows are repeated unevenly to fill the height. With 200 rows shown on 480, output
        // rows 0 to 2 show frame row 0, rows 3 and 4 show row 1, and rows 5 to 7 show row 2.
        for (int r = 0; r < ph; ++r) {
            const int in_picture = r - edge;
            line[static_cast<size_t>(r)] = in_picture < 0 || in_picture >= pic_h
                                               ? border_row
                                               : rows.data() + row_bytes * static_cast<size_t>(in_picture * platform::frame_height / pic_h);
        }
    }

    // Black everywhere once; the picture's part is written on every frame.
    const size_t luma_bytes = static_cast<size_t>(w) * static_cast<size_t>(h);
    const size_t total = luma_bytes + luma_bytes / 2;
    // The surround is painted just when the size changes, so a caller that reuses `out` must keep
    // the picture in the same place.
    if (out.size() != total) {
        out.assign(total, 128);
        std::memset(out.data(), 16, luma_bytes);
    }
    const int x0 = layout.canvas_w > 0 ? layout.x : 0, y0 = layout.canvas_w > 0 ? layout.y : 0;
    for (int r = 0; r < ph; ++r) {
        uint8_t* y = out.data() + static_cast<size_t>(y0 + r) * static_cast<size_t>(w) + x0;
        const uint8_t* idx = line[static_cast<size_t>(r)];
        for (int c = 0; c < pw; ++c) y[c] = ytab[idx[c]];
    }
    const size_t cw = static_cast<size_t>(w) / 2;
    uint8_t* cb_plane = out.data() + luma_bytes;
    uint8_t* cr_plane = cb_plane + luma_bytes / 4;
    for (int br = 0; br < ph / 2; ++br) {
        const uint8_t* a = line[static_cast<size_t>(2 * br)];
        const uint8_t* b = line[static_cast<size_t>(2 * br + 1)];
        // The chroma planes have half the resolution, so x0 and y0 should be even for colour and
        // brightness to line up.
        const size_t at = static_cast<size_t>(y0 / 2 + br) * cw + static_cast<size_t>(x0 / 2);
        uint8_t* cb = cb_plane + at;
        uint8_t* cr = cr_plane + at;
        for (int bc = 0; bc < pw / 2; ++bc, a += 2, b += 2) {
            // Adding 2 before the shift rounds to nearest: 100, 100, 101, 101 sum to 402, and 404
            // >> 2 is 101. The mean is taken of converted colours, since indices cannot be
            // averaged.
            cb[bc] = static_cast<uint8_t>((cbtab[a[0]] + cbtab[a[1]] + cbtab[b[0]] + cbtab[b[1]] + 2) >> 2);
            cr[bc] = static_cast<uint8_t>((crtab[a[0]] + crtab[a[1]] + crtab[b[0]] + crtab[b[1]] + 2) >> 2);
        }
    }
}

}  // namespace capture
