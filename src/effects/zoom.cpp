// The zoom background: its saturating add tables and 5-6-5 expansion table, the light
// colours, the per-frame view (light positions, zoom, angle) and the segment filler that
// interpolates picture coordinates and lights across 40-pixel spans.
#include "effects/zoom.h"

#include <algorithm>
#include <memory>

#include "arith.h"
#include "math/same_math.h"
#include "frame.h"
#include "workers.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZOOM_WIDE_SEGMENTS 1
#endif

namespace {

constexpr int segment_width = 40;
constexpr int value_count = 5;  // red, green, blue light, u, v

// Entry j * 256 + i: the red, green or blue field of a 5-6-5 colour for the saturated
// sum of two 8-bit values. The fields do not overlap, so the three entries add up to
// the 5-6-5 colour.
std::unique_ptr<uint16_t[]> add_red;
std::unique_ptr<uint16_t[]> add_green;
std::unique_ptr<uint16_t[]> add_blue;
// 5-6-5 colour back to 0x00RRGGBB, the low bits of each channel zero.
std::unique_ptr<uint32_t[]> expand565;

// 0 until zoom_setup has built the tables, so a frame drawn before that writes nothing.
int32_t segment_count = 0;

// Whether segments are drawn eight pixels at a time (processors with AVX2), chosen once
// by zoom_setup.
bool wide_segments = false;

// Light colours, red, green, blue in 16.16 (0xC000 = 0.75, 0xF000 = 0.9375).
constexpr int32_t light_colour[5][3] = {
    {0xC000, 0xC000, 0xC000},
    {0, 0xF000, 0},
    {0, 0, 0xF000},
    {0xF000, 0, 0},
    {0, 0xF000, 0},
};

// Each colour as two 16-bit halves whose sum it is, low and high, both below 2^15: a light
// level l (0..255) in both halves of a 32-bit lane, multiplied by these and the products
// added (a signed 16-bit multiply-add), gives l * colour exactly.
constexpr uint32_t colour_halves(int32_t c) {
    return static_cast<uint32_t>(c / 2) | static_cast<uint32_t>(c - c / 2) << 16;
}
constexpr bool colours_fit_halves() {
    for (const auto& light : light_colour)
        for (const int32_t c : light)
            if (c < 0 || c > 0xFFFE) return false;
    return true;
}
static_assert(colours_fit_halves(), "a light colour's halves must each fit a signed 16-bit factor");

// A picture row's first word: row (0..255) times the pitch, from row * 256 as the
// coordinates give it (row * 256 + row * 16).
static_assert(zoom_picture::pitch == 256 + 16, "the pitch is 256 + 16 words");
inline uint32_t row_start(uint32_t row_256) { return row_256 + (row_256 >> 4); }

}  // namespace

zoom_picture::zoom_picture(const uint32_t* image) : words_(std::make_unique<uint32_t[]>(256 * pitch)) {
    for (int32_t v = 0; v < 256; ++v)
        std::copy_n(image + v * 256, 256, words_.get() + v * pitch);
}

void zoom_setup() {
    add_red = std::make_unique<uint16_t[]>(65536);
    add_green = std::make_unique<uint16_t[]>(65536);
    add_blue = std::make_unique<uint16_t[]>(65536);
    expand565 = std::make_unique<uint32_t[]>(65536);
    for (int j = 0; j < 256; ++j) {
        for (int i = 0; i < 256; ++i) {
            int sum = i + j > 255 ? 255 : i + j;
            add_red[j * 256 + i] = static_cast<uint16_t>((sum >> 3) << 11);
            add_green[j * 256 + i] = static_cast<uint16_t>((sum >> 2) << 5);
            add_blue[j * 256 + i] = static_cast<uint16_t>(sum >> 3);
        }
    }
    for (uint32_t r5 = 0; r5 < 32; ++r5) {
        for (uint32_t g6 = 0; g6 < 64; ++g6) {
            for (uint32_t b5 = 0; b5 < 32; ++b5) {
                expand565[r5 * 2048 + g6 * 32 + b5] = ((r5 * 8) << 16) + ((g6 * 4) << 8) + b5 * 8;
            }
        }
    }

    segment_count = 8;
#ifdef ZOOM_WIDE_SEGMENTS
    wide_segments = __builtin_cpu_supports("avx2");
#endif
}

bool zoom_wide_segments(bool allowed) {
#ifdef ZOOM_WIDE_SEGMENTS
    wide_segments = allowed && __builtin_cpu_supports("avx2");
#else
    (void)allowed;
#endif
    return wide_segments;
}

void zoom_free() {
    add_red.reset();
    add_green.reset();
    add_blue.reset();
    expand565.reset();
    segment_count = 0;
}

zoom_view zoom_view_at(int32_t t) {
    const double td = t;
    zoom_view view;
    view.light_x[0] = wrap::trunc(same_math::sin(td / 10.0) * 150.0 + 160.0);
    view.light_y[0] = wrap::trunc(same_math::cos(td / 11.2) * 70.0 + 100.0);
    view.light_x[1] = wrap::trunc(same_math::sin(td / 12.0) * 150.0 + 160.0);
    view.light_y[1] = wrap::trunc(same_math::cos(td / 14.2) * 70.0 + 100.0);
    view.light_x[2] = wrap::trunc(same_math::cos(td / 15.0) * 150.0 + 160.0);
    view.light_y[2] = wrap::trunc(same_math::sin(td / 7.2) * 70.0 + 100.0);
    view.light_x[3] = wrap::trunc(same_math::cos(td / 13.3) * 150.0 + 160.0);
    view.light_y[3] = wrap::trunc(same_math::sin(td / 12.6) * 70.0 + 100.0);
    view.light_x[4] = wrap::trunc(same_math::cos(td / 5.0) * 150.0 + 160.0);
    view.light_y[4] = wrap::trunc(same_math::sin(td / 16.2) * 70.0 + 100.0);
    view.z = static_cast<float>((same_math::sin(td / 65.3) + 1.5) * 0.5);
    const double angle = td / 20.0;
    view.c = same_math::cos(angle);
    view.s = same_math::sin(angle);
    return view;
}

void zoom_point(const zoom_view& view, int32_t lights, int32_t x, int32_t y, int32_t out[5]) {
    // Light: each light reaches about 64 pixels, L = 255 - distance^2 / 16, never below
    // 0. Light positions lie in 10..310 x 30..170 and callers pass screen points, so the
    // squares stay small; the sums are taken in 64 bits and capped at 0xFFFFFF, so the
    // integer part of a channel is at most 255.
    int64_t light[3] = {0, 0, 0};
    for (int32_t i = 0; i < lights && i < 5; ++i) {
        int64_t dx = static_cast<int64_t>(view.light_x[i]) - x;
        int64_t dy = static_cast<int64_t>(view.light_y[i]) - y;
        int64_t l = 255 - (dx * dx + dy * dy) / 16;
        if (l < 0) l = 0;
        for (int k = 0; k < 3; ++k) light[k] += light_colour[i][k] * l;
    }
    for (int k = 0; k < 3; ++k) out[k] = static_cast<int32_t>(light[k] > 0xFFFFFF ? 0xFFFFFF : light[k]);

    // Rotation and zoom about the screen centre (160, 100), centred on light 4's position.
    const double dx = static_cast<double>(x) - 160.0;
    const double dy = static_cast<double>(y) - 100.0;
    const double z = view.z;
    out[3] = wrap::trunc(((dx * view.s + dy * view.c) * z + view.light_x[4]) * 65536.0);
    out[4] = wrap::trunc(((dy * view.s - dx * view.c) * z + view.light_y[4]) * 65536.0);
}

namespace {

constexpr int point_columns = 9;   // segment ends x = 0, 40, ..., 320
// The columns' terms are kept for whole vectors of them: four 32-bit or two 64-bit lanes.
constexpr int padded_columns = 12;

// zoom_point's terms that depend on the column only, for the frame's nine segment ends
// (the padding columns repeat the last): each light's squared x distance and the products
// of x with the rotation's sine and cosine. A point then adds its row's terms in
// zoom_point's order, so the values are zoom_point's to the bit. Light positions lie in
// 10..310 x 30..170 (a sine or cosine scaled), so a point's squared distances, at most
// 320^2 + 200^2, fit 32 bits.
struct column_terms {
    alignas(16) int32_t dx2[5][padded_columns];
    alignas(16) double xs[padded_columns];
    alignas(16) double xc[padded_columns];
};

column_terms columns_of(const zoom_view& view) {
    column_terms t;
    for (int j = 0; j < padded_columns; ++j) {
        const int32_t x = segment_width * std::min(j, point_columns - 1);
        for (int i = 0; i < 5; ++i) {
            const int64_t dx = static_cast<int64_t>(view.light_x[i]) - x;
            t.dx2[i][j] = static_cast<int32_t>(dx * dx);
        }
        const double dx = static_cast<double>(x) - 160.0;
        t.xs[j] = dx * view.s;
        t.xc[j] = dx * view.c;
    }
    return t;
}

// The nine segment ends of row y (what zoom_point gives at x = 0, 40, ..., 320).
void row_points(const zoom_view& view, const column_terms& t, int32_t lights, int32_t y,
                int32_t out[point_columns][value_count]) {
    lights = std::clamp(lights, 0, 5);
    int32_t dy2[5];
    for (int i = 0; i < 5; ++i) {
        const int64_t dy = static_cast<int64_t>(view.light_y[i]) - y;
        dy2[i] = static_cast<int32_t>(dy * dy);
    }
    const double dy = static_cast<double>(y) - 100.0;
    const double ys = dy * view.s, yc = dy * view.c;
    const double z = view.z;
    const double lx = view.light_x[4], ly = view.light_y[4];
#ifdef __SSE2__
    // Four columns a vector for the lights, two for the picture coordinates. Each light's
    // level is 255 - distance^2 / 16 (a sum of squares, so the division is a shift), at
    // least 0; a channel's sum of level times colour is an integer below 5 * 255 * 2^16 <
    // 2^27, so 32-bit lanes hold it exactly (a colour of 0 adds nothing and is left out),
    // and it is capped at 0xFFFFFF as zoom_point's 64-bit sum is. The picture coordinates
    // are zoom_point's operations in its order, truncated by the same conversion
    // (INT32_MIN outside the 32-bit range).
    alignas(16) int32_t values[value_count][padded_columns];
    const __m128d zv = _mm_set1_pd(z), lxv = _mm_set1_pd(lx), lyv = _mm_set1_pd(ly), ysv = _mm_set1_pd(ys),
                  ycv = _mm_set1_pd(yc), scale = _mm_set1_pd(65536.0);
    const __m128i full = _mm_set1_epi32(255), cap = _mm_set1_epi32(0xFFFFFF);
    for (int j = 0; j < padded_columns; j += 4) {
        __m128i light[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
        for (int32_t i = 0; i < lights; ++i) {
            const __m128i d2 = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(&t.dx2[i][j])),
                                             _mm_set1_epi32(dy2[i]));
            __m128i l = _mm_sub_epi32(full, _mm_srli_epi32(d2, 4));
            l = _mm_andnot_si128(_mm_srai_epi32(l, 31), l);  // below 0: 0
            const __m128i both = _mm_or_si128(l, _mm_slli_epi32(l, 16));
            for (int k = 0; k < 3; ++k) {
                if (light_colour[i][k] == 0) continue;
                const __m128i halves = _mm_set1_epi32(static_cast<int>(colour_halves(light_colour[i][k])));
                light[k] = _mm_add_epi32(light[k], _mm_madd_epi16(both, halves));
            }
        }
        for (int k = 0; k < 3; ++k) {
            const __m128i over = _mm_cmpgt_epi32(light[k], cap);
            _mm_store_si128(reinterpret_cast<__m128i*>(&values[k][j]),
                            _mm_or_si128(_mm_andnot_si128(over, light[k]), _mm_and_si128(over, cap)));
        }
        __m128i uv[2][2];
        for (int h = 0; h < 2; ++h) {
            const __m128d xs = _mm_load_pd(&t.xs[j + 2 * h]), xc = _mm_load_pd(&t.xc[j + 2 * h]);
            uv[0][h] = _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(xs, ycv), zv), lxv), scale));
            uv[1][h] = _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(ysv, xc), zv), lyv), scale));
        }
        for (int k = 0; k < 2; ++k)
            _mm_store_si128(reinterpret_cast<__m128i*>(&values[3 + k][j]), _mm_unpacklo_epi64(uv[k][0], uv[k][1]));
    }
    for (int j = 0; j < point_columns; ++j)
        for (int k = 0; k < value_count; ++k) out[j][k] = values[k][j];
#else
    for (int j = 0; j < point_columns; ++j) {
        int64_t light[3] = {0, 0, 0};
        for (int32_t i = 0; i < lights; ++i) {
            // A sum of squares: never negative, so the division by 16 is a shift.
            int64_t l = 255 - static_cast<int64_t>(static_cast<uint32_t>(t.dx2[i][j] + dy2[i]) >> 4);
            if (l < 0) l = 0;
            for (int k = 0; k < 3; ++k) light[k] += light_colour[i][k] * l;
        }
        for (int k = 0; k < 3; ++k) out[j][k] = static_cast<int32_t>(light[k] > 0xFFFFFF ? 0xFFFFFF : light[k]);
        out[j][3] = wrap::trunc(((t.xs[j] + yc) * z + lx) * 65536.0);
        out[j][4] = wrap::trunc(((ys - t.xc[j]) * z + ly) * 65536.0);
    }
#endif
}

// Rows y..y_end-1 of a frame, each on its own: the end of one segment is the start of the
// next, so each boundary is worked out once.
void zoom_rows(const zoom_view& view, const column_terms& columns, int32_t lights, const zoom_picture& picture,
               uint32_t* target, int32_t y, int32_t y_end) {
    int32_t ends[point_columns][value_count];
    for (; y < y_end; ++y) {
        row_points(view, columns, lights, y, ends);
        for (int32_t k = 0; k < segment_count && k + 1 < point_columns; ++k)
            zoom_segment(picture, target, y, segment_width * k, segment_width * (k + 1), ends[k], ends[k + 1]);
    }
}

// Rows are independent of one another; the frame is drawn in the passes' strips of rows.
constexpr int32_t first_strip = band_first_row / workers::strip_rows;
constexpr int32_t end_strip = band_last_row / workers::strip_rows + 1;

}  // namespace

void zoom_frame(const zoom_picture& picture, uint32_t* target, int32_t t, int32_t lights) {
    const zoom_view view = zoom_view_at(t);
    const column_terms columns = columns_of(view);
    workers::for_each_part(first_strip, end_strip, [&](int32_t strip) {
        const int32_t y = strip * workers::strip_rows;
        zoom_rows(view, columns, lights, picture, target, std::max(y, band_first_row), std::min(y + workers::strip_rows, band_last_row + 1));
    });
}

namespace {

// `count` pixels from dst on through the tables, from the running values (stepped before
// each pixel).
void table_pixels(const uint32_t* picture, uint32_t* dst, int32_t count, uint32_t value[5],
                  const uint32_t step[5]) {
    const uint16_t* red = add_red.get();
    const uint16_t* green = add_green.get();
    const uint16_t* blue = add_blue.get();
    const uint32_t* expand = expand565.get();
    uint32_t lr = value[0], lg = value[1], lb = value[2], u = value[3], v = value[4];
    for (uint32_t* const stop = dst + count; dst < stop; ++dst) {
        // Step first: pixel xs already shows the values one step past the start.
        lr += step[0];
        lg += step[1];
        lb += step[2];
        u += step[3];
        v += step[4];
        // The picture repeats every 256 pixels both ways.
        const uint32_t q = picture[row_start(v >> 8 & 0xFF00u) + (u >> 16 & 0xFFu)];
        const uint32_t c565 = red[(q >> 8 & 0xFF00u) | (lr >> 16 & 0xFFu)] +
                              green[(q & 0xFF00u) | (lg >> 16 & 0xFFu)] +
                              blue[(q << 8 & 0xFF00u) | (lb >> 16 & 0xFFu)];
        *dst = expand[c565 & 0xFFFFu];
    }
}

}  // namespace

void zoom_segment_plain(const zoom_picture& picture, uint32_t* target, int32_t y, int32_t xs, int32_t xe,
                        const int32_t start[5], const int32_t end[5]) {
    const int32_t n = wrap::sub(xe, xs);
    // The running values wrap as 32-bit words; only bits 16..23 are ever looked at.
    uint32_t step[value_count];
    uint32_t value[value_count];
    for (int k = 0; k < value_count; ++k) {
        step[k] = static_cast<uint32_t>(wrap::div(wrap::sub(end[k], start[k]), n));
        value[k] = static_cast<uint32_t>(start[k]);
    }
    if (xe > xs) table_pixels(picture.words(), target + y * frame_width + xs, xe - xs, value, step);
}

// The step of a value over a segment of n pixels: the frame's segments are all 40 wide,
// and a division by that constant is a multiplication (with the same quotient).
inline uint32_t segment_step(int32_t from, int32_t to, int32_t n) {
    const int32_t d = wrap::sub(to, from);
    return static_cast<uint32_t>(n == segment_width ? d / segment_width : wrap::div(d, n));
}

#ifdef ZOOM_WIDE_SEGMENTS
// The eight colours at the picture's word offsets `at`, read one by one: a gather takes
// longer for eight words than eight loads do, and with its rows apart in the cache the
// picture's words are mostly in the first cache.
__attribute__((target("avx2"))) inline __m256i picture_colours(const uint32_t* picture, __m256i at) {
    const __m128i low = _mm256_castsi256_si128(at), high = _mm256_extracti128_si256(at, 1);
    const auto a = static_cast<uint64_t>(_mm_cvtsi128_si64(low)), b = static_cast<uint64_t>(_mm_extract_epi64(low, 1));
    const auto c = static_cast<uint64_t>(_mm_cvtsi128_si64(high)), d = static_cast<uint64_t>(_mm_extract_epi64(high, 1));
    auto colour = [picture](uint64_t offset) { return static_cast<int>(picture[static_cast<uint32_t>(offset)]); };
    __m128i first = _mm_cvtsi32_si128(colour(a));
    first = _mm_insert_epi32(first, colour(a >> 32), 1);
    first = _mm_insert_epi32(first, colour(b), 2);
    first = _mm_insert_epi32(first, colour(b >> 32), 3);
    __m128i second = _mm_cvtsi32_si128(colour(c));
    second = _mm_insert_epi32(second, colour(c >> 32), 1);
    second = _mm_insert_epi32(second, colour(d), 2);
    second = _mm_insert_epi32(second, colour(d >> 32), 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
}

// zoom_segment's work eight pixels at a time.
__attribute__((target("avx2"))) void wide_segment(const uint32_t* image, uint32_t* dst, int32_t count,
                                                  const int32_t start[5], const uint32_t step[5]) {
    // Lane j holds the value after j + 1 steps; each group adds eight.
    const __m256i lane_steps = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    __m256i value[value_count], eight[value_count];
    for (int k = 0; k < value_count; ++k) {
        const __m256i s = _mm256_set1_epi32(static_cast<int>(step[k]));
        value[k] = _mm256_add_epi32(_mm256_set1_epi32(start[k]), _mm256_mullo_epi32(s, lane_steps));
        eight[k] = _mm256_slli_epi32(s, 3);
    }
    const __m256i row_bits = _mm256_set1_epi32(0xFF00), column_bits = _mm256_set1_epi32(0xFF);
    const __m256i red_bits = _mm256_set1_epi32(0x00FF0000);
    const __m256i cut565 = _mm256_set1_epi32(0x00F8FCF8);
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i row = _mm256_and_si256(_mm256_srli_epi32(value[4], 8), row_bits);
        const __m256i texel = _mm256_add_epi32(_mm256_add_epi32(row, _mm256_srli_epi32(row, 4)),
                                               _mm256_and_si256(_mm256_srli_epi32(value[3], 16), column_bits));
        const __m256i q = picture_colours(image, texel);
        const __m256i light = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(value[0], red_bits),
                            _mm256_and_si256(_mm256_srli_epi32(value[1], 8), row_bits)),
            _mm256_and_si256(_mm256_srli_epi32(value[2], 16), column_bits));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_and_si256(_mm256_adds_epu8(q, light), cut565));
        for (int k = 0; k < value_count; ++k) value[k] = _mm256_add_epi32(value[k], eight[k]);
    }
    if (x < count) {
        uint32_t reached[value_count];
        for (int k = 0; k < value_count; ++k)
            reached[k] = static_cast<uint32_t>(start[k]) + static_cast<uint32_t>(x) * step[k];
        table_pixels(image, dst + x, count - x, reached, step);
    }
}
#endif

// The tables hold, per channel, the saturated sum of picture and light cut to 5-6-5
// precision: the expanded colour is min(picture + light, 255) with the low three, two and
// three bits of red, green and blue cleared. That is a saturating byte add and a mask, so
// four pixels are done at once; the picture is still read pixel by pixel.
void zoom_segment(const zoom_picture& picture, uint32_t* target, int32_t y, int32_t xs, int32_t xe,
                  const int32_t start[5], const int32_t end[5]) {
#ifdef __SSE2__
    const uint32_t* image = picture.words();
    const int32_t n = wrap::sub(xe, xs);
    uint32_t step[value_count];
    for (int k = 0; k < value_count; ++k) step[k] = segment_step(start[k], end[k], n);

    uint32_t* dst = target + y * frame_width + xs;
    const int32_t count = xe > xs ? xe - xs : 0;
#ifdef ZOOM_WIDE_SEGMENTS
    if (wide_segments) {
        wide_segment(image, dst, count, start, step);
        return;
    }
#endif
    // Lane j of a group of four holds the value after j + 1 steps; each group adds four.
    __m128i value[value_count], four[value_count];
    for (int k = 0; k < value_count; ++k) {
        const uint32_t s = static_cast<uint32_t>(start[k]);
        value[k] = _mm_setr_epi32(static_cast<int>(s + step[k]), static_cast<int>(s + 2 * step[k]),
                                  static_cast<int>(s + 3 * step[k]), static_cast<int>(s + 4 * step[k]));
        four[k] = _mm_set1_epi32(static_cast<int>(4 * step[k]));
    }
    const __m128i row_bits = _mm_set1_epi32(0xFF00), column_bits = _mm_set1_epi32(0xFF);
    const __m128i red_bits = _mm_set1_epi32(0x00FF0000);
    const __m128i cut565 = _mm_set1_epi32(0x00F8FCF8);
    int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        alignas(16) uint32_t at[4];
        const __m128i row = _mm_and_si128(_mm_srli_epi32(value[4], 8), row_bits);
        const __m128i texel = _mm_add_epi32(_mm_add_epi32(row, _mm_srli_epi32(row, 4)),
                                            _mm_and_si128(_mm_srli_epi32(value[3], 16), column_bits));
        _mm_store_si128(reinterpret_cast<__m128i*>(at), texel);
        const __m128i q = _mm_setr_epi32(static_cast<int>(image[at[0]]), static_cast<int>(image[at[1]]),
                                         static_cast<int>(image[at[2]]), static_cast<int>(image[at[3]]));
        const __m128i light = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(value[0], red_bits), _mm_and_si128(_mm_srli_epi32(value[1], 8), row_bits)),
            _mm_and_si128(_mm_srli_epi32(value[2], 16), column_bits));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_and_si128(_mm_adds_epu8(q, light), cut565));
        for (int k = 0; k < value_count; ++k) value[k] = _mm_add_epi32(value[k], four[k]);
    }
    if (x < count) {
        // The last pixels of a segment whose width is not a multiple of four.
        uint32_t reached[value_count];
        for (int k = 0; k < value_count; ++k)
            reached[k] = static_cast<uint32_t>(start[k]) + static_cast<uint32_t>(x) * step[k];
        table_pixels(image, dst + x, count - x, reached, step);
    }
#else
    zoom_segment_plain(picture, target, y, xs, xe, start, end);
#endif
}
