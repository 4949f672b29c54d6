// The fixed display palette: the pseudo-random start-up palette, nearest-colour matching
// and the 5-6-5 inverse colour table.
#include "display/palette.h"

#include <algorithm>
#include <array>

#include "arith.h"
#include "display/random.h"
#include "display/vga.h"

namespace {

constexpr int32_t no_match_distance = 0x100000;

int32_t distance(const int32_t* entry, int32_t r, int32_t g, int32_t b) {
    int32_t dr = wrap::sub(entry[0], r);
    int32_t dg = wrap::sub(entry[1], g);
    int32_t db = wrap::sub(entry[2], b);
    return wrap::add(wrap::add(wrap::mul(dr, dr), wrap::mul(dg, dg)), wrap::mul(db, db));
}

// The cell colours of the inverse table, red-major as the table is laid out.
template <typename F>
void for_each_cell(F&& f) {
    for (int32_t r5 = 0; r5 < 32; ++r5)
        for (int32_t g6 = 0; g6 < 64; ++g6)
            for (int32_t b5 = 0; b5 < 32; ++b5) f(r5 * 2048 + g6 * 32 + b5, r5 * 8, g6 * 4, b5 * 8);
}

// One draw-pair component of the start-up palette: 255 - ((first * second) / 255 mod 256).
// The product of two values below 32768 fits in 31 bits.
int32_t random_component() {
    int32_t first = random_next();
    int32_t second = random_next();
    return 255 - (first * second / 255) % 256;
}

}  // namespace

int32_t nearest_entry(const palette_entries& palette, int32_t r, int32_t g, int32_t b) {
    int32_t best = no_match_distance;
    int32_t best_index = 0;
    for (int32_t i = 0; i < 256; ++i) {
        int32_t d = distance(palette[i], r, g, b);
        if (d < best) {
            best = d;
            best_index = i;
        }
    }
    return best_index;
}

void build_inverse_plain(const palette_entries& palette, uint8_t* table) {
    for_each_cell([&](int32_t cell, int32_t r, int32_t g, int32_t b) {
        table[cell] = static_cast<uint8_t>(nearest_entry(palette, r, g, b));
    });
}

// The plain search returns the lowest index among the entries at the smallest distance
// (all distances here are far below the no-match value). So the result is the least
// (distance, index) pair, which may be searched for in any order: start from the previous
// cell's answer (usually near), then walk the entries outward in order of red from the
// cell's red, stopping on each side once the red difference alone exceeds the best
// distance. Equal distances are still examined, so ties resolve as in the plain search.
void build_inverse(const palette_entries& palette, uint8_t* table) {
    for (const auto& e : palette)
        for (int32_t c : e)
            if (c < 0 || c > 255) {
                build_inverse_plain(palette, table);
                return;
            }

    struct entry {
        int32_t r, g, b, index;
    };
    std::array<entry, 256> by_red;
    for (int32_t i = 0; i < 256; ++i) by_red[i] = {palette[i][0], palette[i][1], palette[i][2], i};
    std::sort(by_red.begin(), by_red.end(), [](const entry& p, const entry& q) {
        return p.r != q.r ? p.r < q.r : p.index < q.index;
    });

    int32_t previous = 0;
    for_each_cell([&](int32_t cell, int32_t r, int32_t g, int32_t b) {
        int32_t best_index = previous;
        int32_t best = distance(palette[previous], r, g, b);
        auto consider = [&](const entry& e) {
            int32_t dg = e.g - g, db = e.b - b, dr = e.r - r;
            int32_t d = dr * dr + dg * dg + db * db;
            if (d < best || (d == best && e.index < best_index)) {
                best = d;
                best_index = e.index;
            }
        };
        int32_t start = static_cast<int32_t>(
            std::lower_bound(by_red.begin(), by_red.end(), r,
                             [](const entry& e, int32_t red) { return e.r < red; }) -
            by_red.begin());
        for (int32_t k = start; k < 256; ++k) {
            int32_t dr = by_red[k].r - r;
            if (dr * dr > best) break;
            consider(by_red[k]);
        }
        for (int32_t k = start - 1; k >= 0; --k) {
            int32_t dr = r - by_red[k].r;
            if (dr * dr > best) break;
            consider(by_red[k]);
        }
        table[cell] = static_cast<uint8_t>(best_index);
        previous = best_index;
    });
}

int32_t vga::nearest_colour(int32_t r, int32_t g, int32_t b) const {
    return nearest_entry(palette, r, g, b);
}

// Entry 0 is black; entries 1..255 take three pairs of draws each, for blue, green and red
// in that order. Everything goes through the virtual set_colour, so the stored palette and
// the hardware agree.
void vga::startup_palette() {
    set_colour(0, 0, 0, 0);
    for (int32_t i = 1; i < 256; ++i) {
        int32_t b = random_component();
        int32_t g = random_component();
        int32_t r = random_component();
        set_colour(i, r, g, b);
    }
}
