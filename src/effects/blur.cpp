// The frame blur: every pixel of rows 1..198 becomes the mean of its four neighbours,
// in one in-place pass, so left and upper neighbours are already blurred when read.
#include "effects/blur.h"

#include <algorithm>

#include "frame.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BLUR_WIDE_GROUPS 1
#endif

namespace {

constexpr int first = frame_width;                       // row 1
constexpr int stop = frame_width * (frame_height - 1);   // past row 198

// Whether a group of four pixels is made in one 256-bit vector (processors with AVX2),
// chosen when first asked.
bool wide_groups_allowed = true;

bool use_wide_groups() {
#ifdef BLUR_WIDE_GROUPS
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    return wide_groups_allowed && has_avx2;
#else
    return false;
#endif
}

// Frame words [from, to) of the pass, one pixel at a time. Red and blue are summed
// together in one word and green in another: each channel sum of four bytes fits in 10
// bits, so the fields never reach one another, and one shift per word gives every
// channel's sum >> 2. Bits 24..31 are masked to 0.
void plain_words(uint32_t* frame, int32_t from, int32_t to) {
    uint32_t* p = frame + from;
    uint32_t* const end = frame + to;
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
//     new_j = (4^(3-j) P + C_j) >> 8,  C_j = 64 R_j + 16 R_(j-1) + 4 R_(j-2) + R_(j-3)
// (R before the group taken as 0), where every term stays below 65536. C, the bulk of
// the work, does not depend on P: it is (4 + z)(16 + z^2) applied to R, z a shift by one
// pixel. Only new_3 = (P + C_3) >> 8 feeds the next group, an add and a shift.
#ifdef __SSE2__
inline __m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The words [p, end) of the pass (groups of four), P the pixel before p (four 16-bit
// channels, in both halves).
void groups(uint32_t* p, uint32_t* end) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i p01 = _mm_setr_epi16(64, 64, 64, 64, 16, 16, 16, 16);
    const __m128i p23 = _mm_setr_epi16(4, 4, 4, 4, 1, 1, 1, 1);
    __m128i left = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p[-1])), zero);
    left = _mm_unpacklo_epi64(left, left);
    for (; p < end; p += 4) {
        const __m128i right = load(p + 1), up = load(p - frame_width), down = load(p + frame_width);
        // R for pixels 0, 1 (a) and 2, 3 (b).
        const __m128i a = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(right, zero), _mm_unpacklo_epi8(up, zero)),
                                        _mm_unpacklo_epi8(down, zero));
        const __m128i b = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(right, zero), _mm_unpackhi_epi8(up, zero)),
                                        _mm_unpackhi_epi8(down, zero));
        // X = (4 + z) R, then C = (16 + z^2) X.
        const __m128i r12 = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
        const __m128i xa = _mm_add_epi16(_mm_slli_epi16(a, 2), _mm_slli_si128(a, 8));  // [4R0 | 4R1+R0]
        const __m128i xb = _mm_add_epi16(_mm_slli_epi16(b, 2), r12);                   // [4R2+R1 | 4R3+R2]
        const __m128i c01 = _mm_slli_epi16(xa, 4);
        const __m128i c23 = _mm_add_epi16(_mm_slli_epi16(xb, 4), xa);
        const __m128i n01 = _mm_srli_epi16(_mm_add_epi16(c01, _mm_mullo_epi16(left, p01)), 8);
        const __m128i n23 = _mm_srli_epi16(_mm_add_epi16(c23, _mm_mullo_epi16(left, p23)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_and_si128(_mm_packus_epi16(n01, n23), colour));
        left = _mm_srli_epi16(_mm_add_epi16(left, _mm_unpackhi_epi64(c23, c23)), 8);
    }
}
#endif

#ifdef BLUR_WIDE_GROUPS
// A group's four pixels in one vector, 16-bit lanes: blue and red of each pixel in the
// low half, green (and bits 24..31, which are never kept) in the high half, so that z is
// a move by one 32-bit lane within each half.
__attribute__((target("avx2"))) inline __m256i spread(__m128i four) {
    const __m256i fields = _mm256_setr_epi8(0, -1, 2, -1, 4, -1, 6, -1, 8, -1, 10, -1, 12, -1, 14, -1,
                                            1, -1, 3, -1, 5, -1, 7, -1, 9, -1, 11, -1, 13, -1, 15, -1);
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(four), fields);
}

__attribute__((target("avx2"))) inline __m256i spread_at(const uint32_t* q) {
    return spread(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
}

__attribute__((target("avx2"))) void wide_groups(uint32_t* p, uint32_t* end) {
    const __m128i green = _mm_set1_epi32(0x0000FF00);
    const __m256i weights = _mm256_setr_epi16(64, 64, 16, 16, 4, 4, 1, 1, 64, 64, 16, 16, 4, 4, 1, 1);
    // P in every pixel's place.
    __m256i left = spread(_mm_set1_epi32(static_cast<int>(p[-1])));
    for (; p < end; p += 4) {
        const __m256i r = _mm256_add_epi16(_mm256_add_epi16(spread_at(p + 1), spread_at(p - frame_width)),
                                           spread_at(p + frame_width));
        const __m256i x = _mm256_add_epi16(_mm256_slli_epi16(r, 2), _mm256_slli_si256(r, 4));
        const __m256i c = _mm256_add_epi16(_mm256_slli_epi16(x, 4), _mm256_slli_si256(x, 8));
        const __m256i w = _mm256_add_epi16(c, _mm256_mullo_epi16(left, weights));
        // Blue and red are w >> 8 in the low half; green is w >> 8, already in place as
        // w's byte 1, in the high half.
        const __m128i out = _mm_or_si128(_mm_srli_epi16(_mm256_castsi256_si128(w), 8),
                                         _mm_and_si128(_mm256_extracti128_si256(w, 1), green));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
        left = _mm256_srli_epi16(_mm256_add_epi16(left, _mm256_shuffle_epi32(c, 0xFF)), 8);
    }
}
#endif

// Frame words [from, to) of the pass (groups of four, within rows 1..198), the words
// before done.
void pass(uint32_t* frame, int32_t from, int32_t to) {
#ifdef BLUR_WIDE_GROUPS
    if (use_wide_groups()) return wide_groups(frame + from, frame + to);
#endif
#ifdef __SSE2__
    groups(frame + from, frame + to);
#else
    plain_words(frame, from, to);
#endif
}

}  // namespace

void blur_plain(uint32_t* frame) { plain_words(frame, first, stop); }

void blur(uint32_t* frame) { pass(frame, first, stop); }

// Rows above first_row - 1 see only zero neighbours (the row below included) and stay
// zero. Below last_row the lower and right neighbours are zero, so a row's channels are at
// most (left + upper) / 4, at most half the largest of the row above: from 255, the eighth
// row below is zero, and so is every row after it.
frame_rows blur_within(uint32_t* frame, int32_t first_row, int32_t last_row) {
    if (first_row > last_row) return {0, 0};
    const int32_t a = std::max(first_row - 1, 0), b = std::min(last_row + 9, frame_height);
    if (a >= b) return {0, 0};
    const int32_t from = std::max(a * frame_width, first), to = std::min(b * frame_width, stop);
    if (from < to) pass(frame, from, to);
    return {a, b};
}

bool blur_wide_groups(bool allowed) {
    wide_groups_allowed = allowed;
    return use_wide_groups();
}
