// The frame blur: one in-place pass over rows 1..198, each pixel the mean of its four
// neighbours, so the smear runs right and down.
#pragma once

#include <cstdint>

void blur(uint32_t* frame);
// Allows or forbids the kernel that makes four pixels in one 256-bit vector (used where
// the processor has AVX2); returns whether it is used. The results are the same either way.
bool blur_wide_groups(bool allowed);
// The same pass one pixel at a time: the reference.
void blur_plain(uint32_t* frame);
