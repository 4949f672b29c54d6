// How the processors share the show's pixel work. Whole frames are drawn side by side, one
// thread a frame (driver/frame_pool.h); this header says how many threads suit the machine
// and the strips of rows a pass over the frame is done in, one after the other on the
// calling thread: sharing one frame's passes among threads cost more in hand-offs than it
// gained once whole frames run side by side.
#pragma once

#include <cstdint>
#include <utility>

namespace workers {

// Most threads that draw frames side by side.
constexpr int max_count = 16;

// The count that suits this machine: one per processor but one, at least 1 and at most
// max_count (with 32 frames in flight a worker, 14 workers drew a show faster than 8).
int machine_count();

// body(part) for every part in first..end-1, in order.
template <typename F>
void for_each_part(int32_t first, int32_t end, F&& body) {
    for (int32_t part = first; part < end; ++part) body(part);
}

template <typename F>
void for_each_part(int32_t parts, F&& body) {
    for_each_part(0, parts, std::forward<F>(body));
}

// Passes over the frame go through strips of this many rows, numbered from the top row.
constexpr int32_t strip_rows = 4;

}  // namespace workers
