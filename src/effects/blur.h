// The frame blur: one in-place pass over rows 1..198, each pixel the mean of its four
// neighbours, so the smear runs right and down.
#pragma once

#include <cstdint>

void blur(uint32_t* frame);

// Rows [first, end).
struct frame_rows {
    int32_t first = 0;
    int32_t end = 0;
};
// The same pass over a frame whose words are zero outside rows first_row..last_row, which
// goes over only the rows it can change: from one above those rows to eight below. Returns
// the rows that may be other than zero afterwards (none when first_row > last_row).
frame_rows blur_within(uint32_t* frame, int32_t first_row, int32_t last_row);
// Allows or forbids the kernel that makes four pixels in one 256-bit vector (used where
// the processor has AVX2); returns whether it is used. The results are the same either way.
bool blur_wide_groups(bool allowed);
// The same pass one pixel at a time: the reference.
void blur_plain(uint32_t* frame);
