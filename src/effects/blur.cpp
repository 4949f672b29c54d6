// The frame blur: every pixel of rows 1..198 becomes the mean of its four neighbours,
// in one in-place pass, so left and upper neighbours are already blurred when read.
#include "effects/blur.h"

namespace {

constexpr int frame_width = 320;
constexpr int first = frame_width;              // row 1
constexpr int stop = frame_width * 199;         // past row 198

}  // namespace

void blur(uint32_t* frame) {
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
