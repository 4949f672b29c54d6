// The loops over the frame that `show` and the fused passes share: vector helpers for
// four pixels at a time, showing a range of the buffer through the inverse table, and
// cutting a pass into strips of rows.
#pragma once

#include <algorithm>
#include <cstdint>

#include "display/vga.h"
#include "frame.h"
#include "workers.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace frame_loops {

constexpr int32_t pixels = frame_words;

#ifdef __SSE2__
inline __m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i colour_bits() { return _mm_set1_epi32(0x00FFFFFF); }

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
inline void show_range(const uint8_t* inverse, uint8_t* frame, uint32_t* buffer, int32_t from, int32_t to) {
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

// The frame in the passes' strips of rows (multiples of 8 words):
// body(a, b) for each strip [a, b).
constexpr int32_t strip_words = workers::strip_rows * frame_width;
constexpr int32_t strips = (pixels + strip_words - 1) / strip_words;

template <typename F>
void in_strips(F&& body) {
    workers::for_each_part(strips, [&](int32_t strip) {
        const int32_t a = strip * strip_words;
        body(a, std::min(a + strip_words, pixels));
    });
}

}  // namespace frame_loops
