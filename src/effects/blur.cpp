// The frame blur: every pixel of rows 1..198 becomes the mean of its four neighbours,
// in one in-place pass, so left and upper neighbours are already blurred when read.
#include "effects/blur.h"

#include "frame.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int first = frame_width;                       // row 1
constexpr int stop = frame_width * (frame_height - 1);   // past row 198

}  // namespace

void blur_plain(uint32_t* frame) {
    // Red and blue are summed together in one word and green in another: each channel
    // sum of four bytes fits in 10 bits, so the fields never reach one another, and one
    // shift per word gives every channel's sum >> 2. Bits 24..31 are masked to 0.
    uint32_t* p = frame + first;
    uint32_t* const end = frame + stop;
    for (; p < end; ++p) {
        const uint32_t l = p[-1], r = p[1], u = p[-frame_width], d = p[frame_width];
        const uint32_t rb = (l & 0xFF00FFu) + (r & 0xFF00FFu) + (u & 0xFF00FFu) + (d & 0xFF00FFu);
        const uint32_t g = (l & 0xFF00u) + (r & 0xFF00u) + (u & 0xFF00u) + (d & 0xFF00u);
        *p = ((rb >> 2) & 0xFF00FFu) | ((g >> 2) & 0xFF00u);
    }
}

// Each new pixel depends on the one just made to its left, which makes the plain pass one
// long chain. Per channel, with R_j the sum of the right, upper and lower neighbours of
// pixel j of a group of four and P the new pixel before the group,
//     new_0 = (P + R_0) >> 2,  new_1 = (new_0 + R_1) >> 2 = (P + R_0 + 4 R_1) >> 4,
// and so on (two truncating divisions by 4 are one by 16), so
//     new_j = (4^(3-j) (P + R_0 + 4 R_1 + ... + 4^j R_j)) >> 8,
// where every term stays below 65536. Four pixels are made at once from P in 16-bit lanes,
// and only the last of them feeds the next group.
void blur(uint32_t* frame) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    auto load = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // The new pixel before the first group: the last of row 0, which is not changed.
    __m128i left = _mm_cvtsi32_si128(static_cast<int>(frame[first - 1]));
    left = _mm_unpacklo_epi8(left, zero);
    left = _mm_unpacklo_epi64(left, left);  // [P | P], four 16-bit channels each
    for (uint32_t* p = frame + first; p < frame + stop; p += 4) {
        const __m128i right = load(p + 1), up = load(p - frame_width), down = load(p + frame_width);
        // R for pixels 0, 1 (a) and 2, 3 (b).
        const __m128i a = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(right, zero), _mm_unpacklo_epi8(up, zero)),
                                        _mm_unpacklo_epi8(down, zero));
        const __m128i b = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(right, zero), _mm_unpackhi_epi8(up, zero)),
                                        _mm_unpackhi_epi8(down, zero));
        const __m128i a_up = _mm_slli_si128(a, 8);  // [0 | R_0]
        const __m128i b_up = _mm_slli_si128(b, 8);  // [0 | R_2]
        // [64 P | 16 P] + [64 R_0 | 16 R_0 + 64 R_1]
        const __m128i p01 = _mm_unpacklo_epi64(_mm_slli_epi16(left, 6), _mm_slli_epi16(left, 4));
        const __m128i w01 = _mm_add_epi16(p01, _mm_add_epi16(_mm_slli_epi16(a, 6), _mm_slli_epi16(a_up, 4)));
        // Y = P + R_0 + 4 R_1 in both halves, then [4 Y | Y] + [64 R_2 | 16 R_2 + 64 R_3].
        const __m128i r01 = _mm_add_epi16(a_up, _mm_slli_epi16(a, 2));  // [4 R_0 | R_0 + 4 R_1]
        const __m128i y = _mm_add_epi16(_mm_unpackhi_epi64(r01, r01), left);
        const __m128i y23 = _mm_unpackhi_epi64(_mm_slli_epi16(y, 2), y);
        const __m128i w23 = _mm_add_epi16(y23, _mm_add_epi16(_mm_slli_epi16(b, 6), _mm_slli_epi16(b_up, 4)));
        const __m128i n01 = _mm_srli_epi16(w01, 8);
        const __m128i n23 = _mm_srli_epi16(w23, 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_and_si128(_mm_packus_epi16(n01, n23), colour));
        left = _mm_unpackhi_epi64(n23, n23);
    }
#else
    blur_plain(frame);
#endif
}
