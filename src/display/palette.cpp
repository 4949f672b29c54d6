// The fixed display palette: the pseudo-random start-up palette, nearest-colour matching
// and the 5-6-5 inverse colour table.
#include "display/palette.h"

#include <algorithm>
#include <climits>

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
// (all distances here are far below the no-match value), so any search that finds the
// least (distance, index) pair gives the same table. This one works on blocks of cells:
//
// - For a box of cell colours, an entry whose farthest corner is at distance D from it is
//   at most D from every cell of the box, so the nearest entry of each cell, and every
//   entry tied with it, lies no farther than D from the box. The entries whose nearest
//   point of the box is within the least such D are the box's candidates; the others can
//   neither win nor tie in any of its cells.
// - Candidates are found for boxes of 8 x 8 x 8 cells among all entries, then for each
//   block of 4 x 4 x 8 cells (red, green, blue) among its box's candidates.
// - In a block, each cell keeps the least key distance x 256 + index over the candidates:
//   the least distance, and of equal distances the lowest index, as in the plain search.
//   A candidate's distance to a cell is the sum of three per-axis squares, tabled per axis.
//
// Components lie in 0..255, so distances are at most 3 x 255 x 255 and keys stay below
// 2^26: plain 32-bit lanes. The loops are written for the vectoriser; the processor's
// widest integer vectors are chosen at run time where the compiler supports it.
namespace {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && defined(__ELF__)
#define WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTORS
#endif

constexpr int32_t axis_cells[3] = {32, 64, 32};  // red, green, blue cells
constexpr int32_t cell_step[3] = {8, 4, 8};       // colour step between cells
constexpr int32_t box_size[3] = {8, 8, 8};
constexpr int32_t block_size[3] = {4, 4, 8};

// Entries with their components side by side, so that a whole list's bounds are computed
// in one loop.
struct entry_list {
    int32_t n = 0;
    alignas(32) int32_t index[256];
    alignas(32) int32_t c[3][256];
};

// The candidates among `from` for the box of cells that starts at cell first[axis] and
// spans size[axis] cells.
WIDE_VECTORS
void candidates(const entry_list& from, const int32_t first[3], const int32_t size[3], entry_list& out) {
    int32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = first[a] * cell_step[a];
        hi[a] = (first[a] + size[a] - 1) * cell_step[a];
    }
    // Per entry, the squared distance to the nearest and to the farthest point of the box.
    alignas(32) int32_t nearest[256];
    alignas(32) int32_t farthest[256];
    const int32_t n = from.n;
    for (int32_t k = 0; k < n; ++k) {
        int32_t near = 0, far = 0;
        for (int a = 0; a < 3; ++a) {
            const int32_t up = from.c[a][k] - lo[a];    // >= 0 unless below the box
            const int32_t down = hi[a] - from.c[a][k];  // >= 0 unless above it
            const int32_t outside = std::min(std::min(up, down), 0);
            const int32_t across = std::max(up, down);
            near += outside * outside;
            far += across * across;
        }
        nearest[k] = near;
        farthest[k] = far;
    }
    int32_t bound = INT32_MAX;
    for (int32_t k = 0; k < n; ++k) bound = std::min(bound, farthest[k]);
    int32_t count = 0;
    for (int32_t k = 0; k < n; ++k) {
        // Written every time and kept by advancing the count: no branch to mispredict.
        out.index[count] = from.index[k];
        for (int a = 0; a < 3; ++a) out.c[a][count] = from.c[a][k];
        count += nearest[k] <= bound ? 1 : 0;
    }
    out.n = count;
}

// The block of cells from `first`, searched among `list`: per row of 8 blue cells, the
// keys stay in registers while every candidate is tried.
WIDE_VECTORS
void fill_block(const entry_list& list, const int32_t first[3], uint8_t* table) {
    const int32_t n = list.n;
    constexpr int reds = block_size[0], greens = block_size[1];
    alignas(32) int32_t red[256][reds], green[256][greens], blue[256][8];
    for (int32_t k = 0; k < n; ++k) {
        for (int i = 0; i < reds; ++i) {
            const int32_t dr = list.c[0][k] - (first[0] + i) * cell_step[0];
            red[k][i] = dr * dr * 256 + list.index[k];
        }
        for (int j = 0; j < greens; ++j) {
            const int32_t dg = list.c[1][k] - (first[1] + j) * cell_step[1];
            green[k][j] = dg * dg * 256;
        }
        for (int l = 0; l < 8; ++l) {
            const int32_t db = list.c[2][k] - (first[2] + l) * cell_step[2];
            blue[k][l] = db * db * 256;
        }
    }
    for (int i = 0; i < reds; ++i)
        for (int j = 0; j < greens; ++j) {
            int32_t key[8];
            for (int32_t& v : key) v = INT32_MAX;
            for (int32_t k = 0; k < n; ++k) {
                const int32_t rg = red[k][i] + green[k][j];
                for (int l = 0; l < 8; ++l) key[l] = std::min(key[l], rg + blue[k][l]);
            }
            uint8_t* out = table + (first[0] + i) * 2048 + (first[1] + j) * 32 + first[2];
            for (int l = 0; l < 8; ++l) out[l] = static_cast<uint8_t>(key[l] & 0xFF);
        }
}

}  // namespace

void build_inverse(const palette_entries& palette, uint8_t* table) {
    for (const auto& e : palette)
        for (int32_t c : e)
            if (c < 0 || c > 255) {
                build_inverse_plain(palette, table);
                return;
            }

    entry_list all;
    all.n = 256;
    for (int32_t i = 0; i < 256; ++i) {
        all.index[i] = i;
        for (int a = 0; a < 3; ++a) all.c[a][i] = palette[i][a];
    }
    entry_list box_list, block_list;
    int32_t box[3], block[3];
    for (box[0] = 0; box[0] < axis_cells[0]; box[0] += box_size[0])
        for (box[1] = 0; box[1] < axis_cells[1]; box[1] += box_size[1])
            for (box[2] = 0; box[2] < axis_cells[2]; box[2] += box_size[2]) {
                candidates(all, box, box_size, box_list);
                for (block[0] = box[0]; block[0] < box[0] + box_size[0]; block[0] += block_size[0])
                    for (block[1] = box[1]; block[1] < box[1] + box_size[1]; block[1] += block_size[1])
                        for (block[2] = box[2]; block[2] < box[2] + box_size[2]; block[2] += block_size[2]) {
                            candidates(box_list, block, block_size, block_list);
                            fill_block(block_list, block, table);
                        }
            }
}

int32_t vga::nearest_colour(int32_t r, int32_t g, int32_t b) const {
    return nearest_entry(palette_, r, g, b);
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
