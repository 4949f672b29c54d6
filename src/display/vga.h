// `vga`: the 320 x 200 x 256-colour display. Everything is drawn into a 32-bit true-colour
// buffer; `show` reduces it through the inverse colour table over the one fixed random
// palette into the 8-bit frame memory of the video seam.
#pragma once

#include <cstdint>
#include <memory>

#include "display/display.h"
#include "frame.h"
#include "render/file.h"
#include "workers.h"

// What a blend table holds, as its caller knows it: any table, the sum table
// (entry [a][b] = min(a + b, 255)) or the average table ((a + b) / 2).
enum class blend_rule { any, sum, average };

struct triangle_batch;

struct clip_rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class vga : public display {
public:
    vga();
    ~vga() override;

    void open(int32_t width, int32_t height) override;
    void close() override;
    void reserved() override;
    void triangle(vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2) override;
    int32_t max_x() override;
    int32_t max_y() override;
    void show() override;
    void set_colour(int32_t index, int32_t r, int32_t g, int32_t b) override;
    texture* load_texture(const char* image, const char* palette) override;
    // Why the last load_texture gave nullptr: the file that could not be opened or read.
    const read_failure& texture_failure() const { return texture_failure_; }

    void viewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    int32_t nearest_colour(int32_t r, int32_t g, int32_t b) const;
    // Fills pixels xl..xr of the row whose first pixel is buffer[row].
    void span(int32_t row, int32_t xl, int32_t xr, int32_t ul, int32_t vl, int32_t ur, int32_t vr,
              int32_t sl, int32_t sr, const texture* tex);
    // `triangle` with every division done by the plain truncating division (the reference
    // for the reciprocal divisions `triangle` and `span` use).
    void triangle_plain(vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2);
    // Between these two, `triangle` notes each triangle it is passed, and end_batch sets
    // them all up and fills them, in the order passed, band by band of rows, shared among
    // the workers: the same pixels as filling each at once. The caller keeps the records
    // it passed as they are until end_batch, which changes them as `triangle` would.
    // Nothing may look at the buffer in between.
    void begin_batch();
    void end_batch();
    static constexpr int32_t batch_band_rows = workers::band_rows;
    static constexpr int32_t batch_bands = (frame_height + batch_band_rows - 1) / batch_band_rows;
    void blend(const uint32_t* image, const uint8_t* table);
    // The same blend for a caller that vouches for the table's rule, so that the rule can
    // be applied to whole vectors of pixels.
    void blend(const uint32_t* image, const uint8_t* table, blend_rule rule);
    // The blend of `image` through the sum table onto a buffer that `show` has just cleared
    // (every frame word zero): the image itself with bits 24..31 cleared.
    void blend_onto_cleared(const uint32_t* image);
    // blend(image, table, rule) followed by show, in one pass.
    void blend_and_show(const uint32_t* image, const uint8_t* table, blend_rule rule);
    // On a buffer that `show` has just cleared: `under` then `over` added through the sum
    // table, then show. The buffer is never written, as it is already what show leaves.
    void show_layers_on_cleared(const uint32_t* under, const uint32_t* over);
    // The forms for a layer that is zero outside frame words [first, end) (the floating
    // words), which pass over the rest of the frame without reading the layer:
    // - blend(image, sum table, sum) within [first, end) only; the buffer outside is left
    //   as it is, bits 24..31 included (for a frame that is blurred or shown next, as
    //   neither looks at those bits);
    void add_within(const uint32_t* image, int32_t first, int32_t end);
    // - blend_and_show(image, sum table, sum);
    void add_and_show_within(const uint32_t* image, int32_t first, int32_t end);
    // - show_layers_on_cleared(under, over).
    void show_layers_within(const uint32_t* under, const uint32_t* over, int32_t first, int32_t end);
    // The reference loops of show and blend, one table look-up per channel and pixel.
    void show_plain();
    void blend_plain(const uint32_t* image, const uint8_t* table);
    void flash_white();
    void restore_palette();
    // The start-up palette (entry 0 black, 1..255 from the program's random generator),
    // written through set_colour; part of open.
    void startup_palette();
    // The rectangle the rasteriser writes into: the viewport cut to the frame (the viewport
    // itself when it lies inside the frame).
    clip_rect clip() const;

    int32_t max_x_ = 0;
    int32_t max_y_ = 0;
    int32_t* rows = nullptr;          // 2 x height row offsets into `buffer`
    uint8_t* frame = nullptr;         // the video seam's 64000-byte frame memory
    uint8_t* inverse = nullptr;       // 5-6-5 colour -> palette index
    int32_t palette[256][3] = {};     // as last passed to set_colour, unclamped
    clip_rect viewport_;
    uint32_t* buffer = nullptr;       // 65536 words; the first 64000 are the frame

private:
    // Storage behind the pointers above, released with the object.
    std::unique_ptr<int32_t[]> rows_store_;
    std::unique_ptr<uint8_t[]> inverse_store_;
    std::unique_ptr<uint32_t[]> buffer_store_;
    std::unique_ptr<triangle_batch> batch_;
    bool batching_ = false;
    read_failure texture_failure_;
};

// The 5-6-5 reduction of a true-colour pixel (bits 24..31 ignored).
inline uint32_t reduce565(uint32_t p) {
    return ((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu);
}
