// Worker threads that share the passes of a frame (over vertices, faces, rows, frame
// words): a pass is cut into parts that write disjoint memory, the parts are handed out to
// the workers and the calling thread, and the pass returns once every part is done. Who
// does which part never shows in the result, so a frame comes out the same bytes whatever
// the number of workers; with one worker (the default) every pass runs on the caller alone.
//
// The show has one flow of control: only that flow starts passes, one at a time.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

namespace workers {

// Threads that share a pass, the caller included (1..max_count; other values are cut
// into that range). Starts or stops worker threads; called between frames only.
void set_count(int n);
int count();
constexpr int max_count = 16;

// The count that suits this machine: one per processor but one, at least 1 and at most 8.
int machine_count();

using task = void (*)(void* context, int32_t part);

// Runs task(context, part) for every part in first..end-1 and returns when all are done.
// A part goes to the thread that its number names, whenever that thread is free for it, so
// passes that number their parts alike (say, by bands of frame rows) keep the same memory
// on the same thread.
void run(int32_t first, int32_t end, task work, void* context);

// The same with a callable object: body(part).
template <typename F>
void for_each_part(int32_t first, int32_t end, F&& body) {
    using callable = std::remove_reference_t<F>;
    run(first, end, [](void* c, int32_t part) { (*static_cast<callable*>(c))(part); },
        const_cast<void*>(static_cast<const void*>(&body)));
}

template <typename F>
void for_each_part(int32_t parts, F&& body) {
    for_each_part(0, parts, std::forward<F>(body));
}

// Frame passes share the frame in bands of this many rows, numbered from the top row.
constexpr int32_t band_rows = 4;

}  // namespace workers
