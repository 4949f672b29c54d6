// The colour-matching rules of the fixed display palette: the nearest-colour search and the
// 5-6-5 inverse table built from it, over a palette of 256 unclamped (r, g, b) entries.
#pragma once

#include <cstdint>

using palette_entries = int32_t[256][3];

// Index of the nearest entry by squared distance in wrapping 32-bit arithmetic: strictly
// nearer than 0x100000 and than every lower index; 0 when nothing is that near.
int32_t nearest_entry(const palette_entries& palette, int32_t r, int32_t g, int32_t b);

// Inverse table (65536 entries): entry r5 * 2048 + g6 * 32 + b5 is the nearest entry to
// (r5 * 8, g6 * 4, b5 * 8), each cell represented by its lowest colour.
// The plain search asks nearest_entry for every cell; it is the reference.
void build_inverse_plain(const palette_entries& palette, uint8_t* table);
// The same table, by a search that only looks, for each block of cells, at the entries
// that can be nearest to one of its cells. It gives exactly the plain table, and falls
// back to the plain search for a palette with a component outside 0..255 (where
// distances could wrap).
void build_inverse(const palette_entries& palette, uint8_t* table);
