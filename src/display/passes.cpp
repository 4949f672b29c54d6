// The fused passes. The sum table's entry is min(a + b, 255), a saturating byte add, and
// the average table's (a + b) / 2, the rounded-up byte average less the carried-out low
// bit; both are applied to four pixels at a time.
#include "display/passes.h"

#include <algorithm>
#include <cstring>

#include "display/frame_loops.h"

using namespace frame_loops;

namespace {

#ifdef __SSE2__
// Each channel of four pixels through the table's rule (bits 24..31 not yet cleared).
inline __m128i apply_rule(blend_rule r, __m128i q, __m128i b) {
    if (r == blend_rule::sum) return _mm_adds_epu8(q, b);
    const __m128i odd = _mm_and_si128(_mm_xor_si128(q, b), _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(q, b), odd);
}
#endif

// Frame words [from, to) of the buffer plus `image` (a saturating byte add: the sum
// table's rule) shown and cleared; both multiples of 8. `clear`, if not null (the image
// itself), is cleared there too.
void add_show_range(const uint8_t* inverse, uint8_t* frame, uint32_t* buffer, const uint32_t* image,
                    uint32_t* clear, int32_t from, int32_t to) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = from; i < to; i += 8) {
        const __m128i p0 = _mm_adds_epu8(load(image + i), load(buffer + i));
        const __m128i p1 = _mm_adds_epu8(load(image + i + 4), load(buffer + i + 4));
        show8(inverse, frame + i, p0, p1);
        store(buffer + i, zero);
        store(buffer + i + 4, zero);
        if (clear != nullptr) {
            store(clear + i, zero);
            store(clear + i + 4, zero);
        }
    }
#else
    for (int32_t i = from; i < to; ++i) {
        const uint32_t p = image[i], b = buffer[i];
        if (clear != nullptr) clear[i] = 0;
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
// buffer is not touched. Both multiples of 8. `clear`, if not null (one of the two), is
// cleared there.
void show_sum_range(const uint8_t* inverse, uint8_t* frame, const uint32_t* under, const uint32_t* over,
                    uint32_t* clear, int32_t from, int32_t to) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = from; i < to; i += 8) {
        __m128i p0 = load(under + i), p1 = load(under + i + 4);
        if (over != nullptr) {
            p0 = _mm_adds_epu8(load(over + i), p0);
            p1 = _mm_adds_epu8(load(over + i + 4), p1);
        }
        show8(inverse, frame + i, p0, p1);
        if (clear != nullptr) {
            store(clear + i, zero);
            store(clear + i + 4, zero);
        }
    }
#else
    for (int32_t i = from; i < to; ++i) {
        uint32_t sum = 0;
        for (int k = 0; k < 24; k += 8) {
            const uint32_t c = ((under[i] >> k) & 0xFFu) + (over ? (over[i] >> k) & 0xFFu : 0u);
            sum |= (c > 255 ? 255u : c) << k;
        }
        frame[i] = inverse[reduce565(sum)];
        if (clear != nullptr) clear[i] = 0;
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

// A position of the range [first, end) cut to the strip [strip_first, strip_end).
inline int32_t cut(int32_t x, int32_t strip_first, int32_t strip_end) { return std::clamp(x, strip_first, strip_end); }

// Each strip cut where a layer's range [first, end) and the drawn range begin and end:
// `piece(from, to, layer, drawn)` for each piece that is not empty, saying whether the
// layer and the drawn rows cover it.
template <typename Piece>
void in_pieces(int32_t first, int32_t end, int32_t drawn_first, int32_t drawn_end, Piece piece) {
    group_range(first, end);
    group_range(drawn_first, drawn_end);
    in_strips([&](int32_t a, int32_t b) {
        int32_t cuts[6] = {a, cut(first, a, b), cut(end, a, b), cut(drawn_first, a, b), cut(drawn_end, a, b), b};
        std::sort(cuts, cuts + 6);
        for (int k = 0; k < 5; ++k) {
            const int32_t from = cuts[k], to = cuts[k + 1];
            if (from != to) piece(from, to, first <= from && from < end, drawn_first <= from && from < drawn_end);
        }
    });
}

}  // namespace

void blend_by_rule(vga& screen, const uint32_t* image, const uint8_t* table, blend_rule rule) {
#ifdef __SSE2__
    if (rule == blend_rule::any) return screen.blend(image, table);
    uint32_t* buffer = screen.buffer();
    const __m128i keep = colour_bits();
    in_strips([&](int32_t a, int32_t b) {
        for (int32_t i = a; i < b; i += 4)
            store(buffer + i, _mm_and_si128(apply_rule(rule, load(image + i), load(buffer + i)), keep));
    });
#else
    screen.blend(image, table);
#endif
}

void add_within(vga& screen, const uint32_t* image, int32_t first, int32_t end) {
    uint32_t* buffer = screen.buffer();
    group_range(first, end);
#ifdef __SSE2__
    const __m128i keep = colour_bits();
    in_strips([&](int32_t a, int32_t b) {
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

void add_and_show_within(vga& screen, const uint32_t* image, int32_t first, int32_t end) {
    add_and_show_within(screen, image, first, end, 0, pixels);
}

namespace {

// Each piece (in_pieces) is the buffer plus the layer, the buffer alone, the layer alone
// (the buffer there is zero, and stays so unread) or neither (every pixel black: the
// inverse table's entry 0). `clear` (the layer, or null) is cleared where the layer is read.
void add_and_show_pieces(vga& screen, const uint32_t* image, uint32_t* clear, int32_t first, int32_t end,
                         int32_t drawn_first, int32_t drawn_end) {
    uint32_t* buffer = screen.buffer();
    if (buffer == nullptr) return;
    const uint8_t* inverse = screen.inverse();
    uint8_t* frame = screen.frame();
    in_pieces(first, end, drawn_first, drawn_end, [&](int32_t from, int32_t to, bool layer, bool drawn) {
        if (drawn && layer) add_show_range(inverse, frame, buffer, image, clear, from, to);
        else if (drawn) show_range(inverse, frame, buffer, from, to);
        else if (layer) show_sum_range(inverse, frame, image, nullptr, clear, from, to);
        else std::memset(frame + from, inverse[0], static_cast<size_t>(to - from));
    });
    screen.present();
}

}  // namespace

void add_and_show_within(vga& screen, const uint32_t* image, int32_t first, int32_t end, int32_t drawn_first,
                         int32_t drawn_end) {
    add_and_show_pieces(screen, image, nullptr, first, end, drawn_first, drawn_end);
}

void add_show_and_clear_within(vga& screen, uint32_t* layer, int32_t first, int32_t end, int32_t drawn_first,
                               int32_t drawn_end) {
    add_and_show_pieces(screen, layer, layer, first, end, drawn_first, drawn_end);
}

void show_layers_within(vga& screen, const uint32_t* under, const uint32_t* over, int32_t first,
                        int32_t end) {
    show_layers_within(screen, under, over, first, end, 0, pixels);
}

void show_layers_within(vga& screen, const uint32_t* under, const uint32_t* over, int32_t first, int32_t end,
                        int32_t drawn_first, int32_t drawn_end) {
    if (screen.buffer() == nullptr) return;
    const uint8_t* inverse = screen.inverse();
    uint8_t* frame = screen.frame();
    in_pieces(first, end, drawn_first, drawn_end, [&](int32_t from, int32_t to, bool layer, bool drawn) {
        if (drawn) show_sum_range(inverse, frame, under, layer ? over : nullptr, nullptr, from, to);
        else if (layer) show_sum_range(inverse, frame, over, nullptr, nullptr, from, to);
        else std::memset(frame + from, inverse[0], static_cast<size_t>(to - from));
    });
    screen.present();
}
