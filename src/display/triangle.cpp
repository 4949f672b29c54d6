// The triangle rasteriser: scan-line filling of one texture-mapped, Gouraud-shaded
// triangle into the true-colour buffer, in 16.16 fixed point, clipped to the viewport
// (the steps are in display/raster.h). A triangle is filled at once, or noted in a batch
// and filled with the batch's others, band by band of rows.
#include <algorithm>
#include <vector>

#include "workers.h"
#include "display/raster.h"
#include "display/triangle_batch.h"
#include "display/vga.h"

using raster::reciprocal_division;

clip_rect vga::clip() const {
    clip_rect c = viewport_;
    if (c.x0 < 0) c.x0 = 0;
    if (c.y0 < 0) c.y0 = 0;
    if (c.x1 > max_x_) c.x1 = max_x_;
    if (c.y1 > max_y_) c.y1 = max_y_;
    return c;
}

void vga::triangle(vertex* records, const texture* tex, int32_t s0, int32_t s1, int32_t s2) {
    if (!batching_ || buffer_ == nullptr) {
        if (raster::fill_triangle<reciprocal_division>(*this, records, tex, s0, s1, s2)) status_ = 1;
        return;
    }
    batch_->passed.push_back({records, tex, {s0, s1, s2}});
}

void vga::begin_batch() {
    if (batch_ == nullptr) batch_ = std::make_unique<triangle_batch>();
    batching_ = true;
}

void vga::end_batch() {
    batching_ = false;
    if (batch_ == nullptr || batch_->passed.empty()) return;
    triangle_batch& batch = *batch_;
    const auto count = static_cast<int32_t>(batch.passed.size());
    batch.triangles.resize(batch.passed.size());

    // Every triangle set up on its own (each from its own records), a run of them per
    // part; each part lists, band by band, the triangles of its run that reach into the
    // band, in order. Rows lie within 0..max_y_ (the clip rectangle is cut to the frame).
    const int32_t parts = std::min<int32_t>(triangle_batch::most_parts, (count + 15) / 16);
    const int32_t run = (count + parts - 1) / parts;
    workers::for_each_part(parts, [&](int32_t part) {
        triangle_batch::part_lists& lists = batch.parts[part];
        lists.drawn = false;
        const int32_t end = std::min(count, (part + 1) * run);
        for (int32_t i = part * run; i < end; ++i) {
            const passed_triangle& passed = batch.passed[static_cast<size_t>(i)];
            set_up_triangle& prepared = batch.triangles[static_cast<size_t>(i)];
            if (!raster::set_up<reciprocal_division>(*this, passed.records, passed.tex, passed.shade[0],
                                                     passed.shade[1], passed.shade[2], prepared))
                continue;
            lists.drawn = true;
            if (prepared.top >= prepared.bottom) continue;
            for (int32_t band = prepared.top / batch_band_rows; band <= (prepared.bottom - 1) / batch_band_rows; ++band)
                lists.bands[band].push_back(static_cast<uint32_t>(i));
        }
    });

    // Each band's triangles: the parts' lists one after the other, which is passing order.
    workers::for_each_part(batch_bands, [&](int32_t band) {
        const int32_t from = band * batch_band_rows;
        for (int32_t part = 0; part < parts; ++part) {
            std::vector<uint32_t>& list = batch.parts[part].bands[band];
            for (const uint32_t i : list)
                raster::draw_rows<reciprocal_division>(*this, batch.triangles[i], from, from + batch_band_rows);
            list.clear();
        }
    });
    for (int32_t part = 0; part < parts; ++part)
        if (batch.parts[part].drawn) status_ = 1;
    batch.passed.clear();
}
