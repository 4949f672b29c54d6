// The frame blur: one in-place pass over rows 1..198, each pixel the mean of its four
// neighbours, so the smear runs right and down.
#pragma once

#include <cstdint>

void blur(uint32_t* frame);
// The same pass one pixel at a time: the reference.
void blur_plain(uint32_t* frame);
