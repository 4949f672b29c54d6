// The zoom background: a rotating, zooming view of a 256 x 256 picture, lit by up to five
// drifting coloured lights, computed exactly at 40-pixel segment ends and interpolated
// in 16.16 between them.
#pragma once

#include <cstdint>
#include <memory>

// The 256 x 256 picture as the zoom reads it: each row of 256 colours is followed by 16
// words that are never read, so rows start 17 cache lines apart. A walk down the picture
// (the view turned a quarter) then goes through every set of the processor's first cache
// instead of a few, which row starts 1 KB apart would share and keep evicting.
class zoom_picture {
public:
    static constexpr int32_t pitch = 272;  // words from one row's start to the next
    // From a 256 x 256 picture, row-major (`image` holds 65536 words).
    explicit zoom_picture(const uint32_t* image);
    const uint32_t* words() const { return words_.get(); }
    // The colour at column u, row v (both 0..255).
    uint32_t at(int32_t u, int32_t v) const { return words_[static_cast<size_t>(v * pitch + u)]; }

private:
    std::unique_ptr<uint32_t[]> words_;
};

void zoom_setup();
void zoom_free();
// Writes rows 40..159 of `target` (320 wide) from `picture` for frame value t, lit by
// lights 0..lights-1 (0..5; the timeline lights them one by one in the fourth scene).
void zoom_frame(const zoom_picture& picture, uint32_t* target, int32_t t, int32_t lights);
// start/end: red light, green light, blue light, u, v (16.16 each).
void zoom_segment(const zoom_picture& picture, uint32_t* target, int32_t y, int32_t xs, int32_t xe,
                  const int32_t start[5], const int32_t end[5]);
// Allows or forbids zoom_segment's eight-pixel kernel (used, after zoom_setup, where the
// processor has AVX2); returns whether it is used. The results are the same either way.
bool zoom_wide_segments(bool allowed);
// The same through the add and expand tables, pixel by pixel: the reference.
void zoom_segment_plain(const zoom_picture& picture, uint32_t* target, int32_t y, int32_t xs, int32_t xe,
                        const int32_t start[5], const int32_t end[5]);

// The view of one frame value t, worked out once per frame by zoom_frame: where the five
// lights stand (light 4 is also the picture point the view is centred on), the zoom
// factor (kept in single precision) and the cosine and sine of the angle.
struct zoom_view {
    int32_t light_x[5];
    int32_t light_y[5];
    float z;
    double c;
    double s;
};
zoom_view zoom_view_at(int32_t t);
// The five values at screen point (x, y) that zoom_frame hands to zoom_segment at a
// segment end: red, green and blue light, then picture coordinates u and v, all 16.16.
// The lights are those below `lights`.
void zoom_point(const zoom_view& view, int32_t lights, int32_t x, int32_t y, int32_t out[5]);
