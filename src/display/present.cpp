// Presenting frames: `show` reduces the true-colour buffer into the 8-bit frame memory
// through the inverse table and clears it; `blend` lays an image over the buffer through a
// per-channel table; `flash_white` and `restore_palette` blank and bring back the palette.
//
// The per-frame passes come in two forms that give the same bytes: the plain loops (the
// reference, `*_plain`) and vector loops for the two blend tables the show uses. A vector
// loop is taken only when the caller says which rule its table holds: the sum table's
// entry is min(a + b, 255), a saturating byte add, and the average table's (a + b) / 2,
// the rounded-up byte average less the carried-out low bit.
#include "platform/video.h"
#include "display/vga.h"

#include <algorithm>

#include "frame.h"
#include "workers.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr uint16_t dac_index_port = 0x3C8;
constexpr uint16_t dac_data_port = 0x3C9;
constexpr int32_t pixels = frame_words;

// One pixel through a blend table: red, green and blue looked up, bits 24..31 dropped.
inline uint32_t blend_pixel(uint32_t q, uint32_t b, const uint8_t* table) {
    const uint32_t red = table[((q >> 8) & 0xFF00u) | ((b >> 16) & 0xFFu)];
    const uint32_t green = table[(q & 0xFF00u) | ((b >> 8) & 0xFFu)];
    const uint32_t blue = table[((q << 8) & 0xFF00u) | (b & 0xFFu)];
    return (red << 16) | (green << 8) | blue;
}

#ifdef __SSE2__
inline __m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i colour_bits() { return _mm_set1_epi32(0x00FFFFFF); }

// Each channel of four pixels through the table's rule (bits 24..31 not yet cleared).
inline __m128i rule(blend_rule r, __m128i q, __m128i b) {
    if (r == blend_rule::sum) return _mm_adds_epu8(q, b);
    const __m128i odd = _mm_and_si128(_mm_xor_si128(q, b), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(q, b), odd);
}

// The 5-6-5 reductions of four pixels, as four 32-bit lanes.
inline __m128i reduce4(__m128i p) {
    const __m128i red = _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xF800));
    const __m128i green = _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x07E0));
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x001F));
    return _mm_or_si128(_mm_or_si128(red, green), blue);
}

// Eight pixels' palette indices into the frame, from two vectors of pixels.
inline void show8(const uint8_t* inverse, uint8_t* out, __m128i p0, __m128i p1) {
    alignas(16) uint32_t cell[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(cell), reduce4(p0));
    _mm_store_si128(reinterpret_cast<__m128i*>(cell + 4), reduce4(p1));
    for (int k = 0; k < 8; ++k) out[k] = inverse[cell[k]];
}
#endif

// Frame words [from, to) shown through the inverse table and cleared; both multiples of 8.
void show_range(const uint8_t* inverse, uint8_t* frame, uint32_t* buffer, int32_t from, int32_t to) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = from; i < to; i += 8) {
        show8(inverse, frame + i, load(buffer + i), load(buffer + i + 4));
        store(buffer + i, zero);
        store(buffer + i + 4, zero);
    }
#else
    for (int32_t i = from; i < to; ++i) {
        frame[i] = inverse[reduce565(buffer[i])];
        buffer[i] = 0;
    }
#endif
}

// Frame words [from, to) of the buffer plus `image` (a saturating byte add: the sum
// table's rule) shown and cleared; both multiples of 8.
void add_show_range(const uint8_t* inverse, uint8_t* frame, uint32_t* buffer, const uint32_t* image,
                    int32_t from, int32_t to) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = from; i < to; i += 8) {
        const __m128i p0 = _mm_adds_epu8(load(image + i), load(buffer + i));
        const __m128i p1 = _mm_adds_epu8(load(image + i + 4), load(buffer + i + 4));
        show8(inverse, frame + i, p0, p1);
        store(buffer + i, zero);
        store(buffer + i + 4, zero);
    }
#else
    for (int32_t i = from; i < to; ++i) {
        const uint32_t p = image[i], b = buffer[i];
        uint32_t sum = 0;
        for (int k = 0; k < 24; k += 8) {
            const uint32_t c = ((p >> k) & 0xFFu) + ((b >> k) & 0xFFu);
            sum |= (c > 255 ? 255u : c) << k;
        }
        frame[i] = inverse[reduce565(sum)];
        buffer[i] = 0;
    }
#endif
}

// Frame words [from, to) of `under` plus `over` (`over` null: `under` alone) shown; the
// buffer is not touched. Both multiples of 8.
void show_sum_range(const uint8_t* inverse, uint8_t* frame, const uint32_t* under, const uint32_t* over,
                    int32_t from, int32_t to) {
#ifdef __SSE2__
    for (int32_t i = from; i < to; i += 8) {
        __m128i p0 = load(under + i), p1 = load(under + i + 4);
        if (over != nullptr) {
            p0 = _mm_adds_epu8(load(over + i), p0);
            p1 = _mm_adds_epu8(load(over + i + 4), p1);
        }
        show8(inverse, frame + i, p0, p1);
    }
#else
    for (int32_t i = from; i < to; ++i) {
        uint32_t sum = 0;
        for (int k = 0; k < 24; k += 8) {
            const uint32_t c = ((under[i] >> k) & 0xFFu) + (over ? (over[i] >> k) & 0xFFu : 0u);
            sum |= (c > 255 ? 255u : c) << k;
        }
        frame[i] = inverse[reduce565(sum)];
    }
#endif
}

// [first, end) widened to whole groups of eight words and cut to the frame; an empty
// range becomes [0, 0).
void group_range(int32_t& first, int32_t& end) {
    if (first < 0) first = 0;
    if (end > pixels) end = pixels;
    if (first >= end) {
        first = end = 0;
        return;
    }
    first &= ~7;
    end = (end + 7) & ~7;
}

// The frame in the workers' bands of rows (multiples of 8 words), shared among them:
// body(a, b) for each band [a, b).
constexpr int32_t band_words = workers::band_rows * frame_width;
constexpr int32_t bands = (pixels + band_words - 1) / band_words;

template <typename F>
void in_bands(F&& body) {
    workers::for_each_part(bands, [&](int32_t band) {
        const int32_t a = band * band_words;
        body(a, std::min(a + band_words, pixels));
    });
}

// [first, end) cut to the band [a, b).
inline int32_t cut(int32_t x, int32_t a, int32_t b) { return std::clamp(x, a, b); }

}  // namespace

void vga::add_within(const uint32_t* image, int32_t first, int32_t end) {
    group_range(first, end);
#ifdef __SSE2__
    const __m128i keep = colour_bits();
    in_bands([&](int32_t a, int32_t b) {
        for (int32_t i = cut(first, a, b); i < cut(end, a, b); i += 4)
            store(buffer + i, _mm_and_si128(_mm_adds_epu8(load(image + i), load(buffer + i)), keep));
    });
#else
    for (int32_t i = first; i < end; ++i) {
        uint32_t sum = 0;
        for (int k = 0; k < 24; k += 8) {
            const uint32_t c = ((image[i] >> k) & 0xFFu) + ((buffer[i] >> k) & 0xFFu);
            sum |= (c > 255 ? 255u : c) << k;
        }
        buffer[i] = sum;
    }
#endif
}

void vga::add_and_show_within(const uint32_t* image, int32_t first, int32_t end) {
    if (buffer == nullptr) return;
    group_range(first, end);
    in_bands([&](int32_t a, int32_t b) {
        const int32_t f = cut(first, a, b), e = cut(end, a, b);
        show_range(inverse, frame, buffer, a, f);
        add_show_range(inverse, frame, buffer, image, f, e);
        show_range(inverse, frame, buffer, e, b);
    });
    platform::present_frame();
}

void vga::show_layers_within(const uint32_t* under, const uint32_t* over, int32_t first, int32_t end) {
    if (buffer == nullptr) return;
    group_range(first, end);
    in_bands([&](int32_t a, int32_t b) {
        const int32_t f = cut(first, a, b), e = cut(end, a, b);
        show_sum_range(inverse, frame, under, nullptr, a, f);
        show_sum_range(inverse, frame, under, over, f, e);
        show_sum_range(inverse, frame, under, nullptr, e, b);
    });
    platform::present_frame();
}

void vga::show_plain() {
    if (buffer == nullptr) return;  // not open: there is nothing to show
    uint32_t* p = buffer;
    uint8_t* out = frame;
    for (int32_t i = 0; i < pixels; ++i) {
        out[i] = inverse[reduce565(p[i])];
        p[i] = 0;
    }
    platform::present_frame();
}

void vga::show() {
#ifdef __SSE2__
    if (buffer == nullptr) return;
    in_bands([&](int32_t a, int32_t b) { show_range(inverse, frame, buffer, a, b); });
    platform::present_frame();
#else
    show_plain();
#endif
}

void vga::blend_plain(const uint32_t* image, const uint8_t* table) {
    uint32_t* p = buffer;
    for (int32_t i = 0; i < pixels; ++i) p[i] = blend_pixel(image[i], p[i], table);
}

void vga::blend(const uint32_t* image, const uint8_t* table) { blend_plain(image, table); }

void vga::blend(const uint32_t* image, const uint8_t* table, blend_rule r) {
#ifdef __SSE2__
    if (r == blend_rule::any) return blend_plain(image, table);
    const __m128i keep = colour_bits();
    in_bands([&](int32_t a, int32_t b) {
        for (int32_t i = a; i < b; i += 4)
            store(buffer + i, _mm_and_si128(rule(r, load(image + i), load(buffer + i)), keep));
    });
#else
    blend_plain(image, table);
#endif
}

void vga::blend_onto_cleared(const uint32_t* image) {
#ifdef __SSE2__
    // min(a + 0, 255) = a: the image itself, bits 24..31 cleared.
    const __m128i keep = colour_bits();
    in_bands([&](int32_t a, int32_t b) {
        for (int32_t i = a; i < b; i += 4) store(buffer + i, _mm_and_si128(load(image + i), keep));
    });
#else
    for (int32_t i = 0; i < pixels; ++i) buffer[i] = image[i] & 0x00FFFFFFu;
#endif
}

void vga::blend_and_show(const uint32_t* image, const uint8_t* table, blend_rule r) {
#ifdef __SSE2__
    if (buffer == nullptr) return;
    if (r == blend_rule::any) {
        blend_plain(image, table);
        show();
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    in_bands([&](int32_t a, int32_t b) {
        for (int32_t i = a; i < b; i += 8) {
            // The blended pixels go straight to the frame; the buffer ends cleared either way.
            const __m128i p0 = rule(r, load(image + i), load(buffer + i));
            const __m128i p1 = rule(r, load(image + i + 4), load(buffer + i + 4));
            show8(inverse, frame + i, p0, p1);
            store(buffer + i, zero);
            store(buffer + i + 4, zero);
        }
    });
    platform::present_frame();
#else
    blend_plain(image, table);
    show_plain();
#endif
}

void vga::show_layers_on_cleared(const uint32_t* under, const uint32_t* over) {
#ifdef __SSE2__
    if (buffer == nullptr) return;
    // Both layers added onto the cleared buffer are the saturated sum of the two (an
    // add of zero changes nothing), and the buffer stays cleared as show leaves it.
    in_bands([&](int32_t a, int32_t b) {
        for (int32_t i = a; i < b; i += 8) {
            const __m128i p0 = _mm_adds_epu8(load(over + i), load(under + i));
            const __m128i p1 = _mm_adds_epu8(load(over + i + 4), load(under + i + 4));
            show8(inverse, frame + i, p0, p1);
        }
    });
    platform::present_frame();
#else
    for (int32_t i = 0; i < pixels; ++i) buffer[i] = under[i] & 0x00FFFFFFu;
    static uint8_t sum[65536];
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) sum[a * 256 + b] = static_cast<uint8_t>(a + b > 255 ? 255 : a + b);
    blend_plain(over, sum);
    show_plain();
#endif
}

// The stored palette is left as it is, so restore_palette can bring it back. The flash is
// presented at once: it is what the screen shows while the next scene loads.
void vga::flash_white() {
    for (int32_t i = 0; i < 256; ++i) {
        platform::port_out(dac_index_port, static_cast<uint8_t>(i));
        for (int k = 0; k < 3; ++k) platform::port_out(dac_data_port, 63);
    }
    platform::present_palette();
}

// Unclamped here (set_colour clamps): the byte written is the low byte of stored / 4. The
// next show presents the restored palette with its frame.
void vga::restore_palette() {
    for (int32_t i = 0; i < 256; ++i) {
        platform::port_out(dac_index_port, static_cast<uint8_t>(i));
        for (int k = 0; k < 3; ++k)
            platform::port_out(dac_data_port, static_cast<uint8_t>(palette[i][k] / 4));
    }
}
