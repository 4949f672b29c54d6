// Whole frames drawn side by side: the timeline's flow decides each frame and hands its
// plan to the pool; worker threads draw the frames, each start to finish on a canvas of its
// own (display, camera, buffers, copies of the objects) into the frame memory of the
// frame's slot; the flow gets the finished frames back in the order it painted them.
//
// The hand-off takes no lock: the frame counts are atomics, and a thread with nothing to do
// spins a counted number of steps before it sleeps on one of them; a thread that changes
// a count wakes a sleeper only when there is one and no spinning thread will see the change
// anyway. The flow waits for frames in batches (see frame_pool.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "driver/frame_plan.h"

class frame_pool : public frame_painter {
public:
    // Frame `number` (0, 1, 2, ... in painting order) is drawn: its frame memory, which
    // stays as it is until the next delivery (for a frame whose plan says not to draw it,
    // whatever the slot held). Called on the flow's thread, in order.
    using delivery = std::function<void(int64_t number, const uint8_t* memory)>;
    // A hook for tests: called on the worker's thread before it draws frame `number`.
    using draw_hook = std::function<void(int64_t number)>;

    // `threads` workers (at least 1).
    frame_pool(int threads, delivery deliver);
    ~frame_pool() override;
    frame_pool(const frame_pool&) = delete;
    frame_pool& operator=(const frame_pool&) = delete;

    // Queues the frame (waiting while every slot is taken), delivers the frames drawn by
    // now, and presents on the video seam (the flow's count of shows).
    void paint(const show_state& s, const frame_plan& plan) override;
    void settle() override;
    // Before the first paint too: the workers copy the objects and camera of `s`, and read
    // its images and tables, until the next refresh.
    void refresh(const show_state& s) override;
    // Ends the workers once their frames in hand are done (frames queued and not started
    // are left); nothing is drawn afterwards. For a flow that is about to end the process
    // in the middle of the show, before the show's data goes away.
    void stop();

    int threads() const { return static_cast<int>(threads_.size()); }
    int64_t painted() const { return painted_; }
    // Times the flow waited (spinning, then sleeping) for drawn frames, so far.
    int64_t flow_waits() const { return flow_waits_; }
    void set_draw_hook(draw_hook hook) { hook_ = std::move(hook); }

private:
    struct canvas;
    struct slot {
        frame_plan plan;                      // written by the flow before the frame is painted
        const uint8_t* memory = nullptr;      // where the worker drew it
        std::atomic<int64_t> drawn{-1};       // the number of the frame last drawn here
    };
    // A count that threads sleep on, with the number asleep on it, so that whoever moves it
    // makes a system call only when someone sleeps.
    struct signal {
        alignas(64) std::atomic<uint32_t> word{0};
        std::atomic<int> sleepers{0};
    };

    void work(size_t self);
    // The next frame for a worker; false once the pool stops.
    bool take(int64_t& n);
    // Delivers the next frame, waiting for it when `wait`; false when not waiting and it is
    // not drawn yet, or when the pool stops.
    bool deliver_next(bool wait);
    // Sleeps (after a spin) until frame `target` is drawn, or the oldest frame is drawn and
    // a worker waits for its delivery, or the pool stops.
    void wait_for(int64_t target);
    bool drawn(int64_t n) const;

    delivery deliver_;
    draw_hook hook_;
    std::unique_ptr<slot[]> slots_;
    size_t slot_count_ = 0;
    std::vector<std::unique_ptr<canvas>> canvases_;
    // As the last refresh gave them; written only while no frame is in flight and read by
    // a worker after it takes a frame painted since.
    const show_state* show_ = nullptr;
    int64_t generation_ = 0;   // refreshes so far

    // The flow's alone.
    int64_t painted_ = 0;      // frames queued
    int64_t delivered_ = 0;    // frames handed back
    int64_t flow_waits_ = 0;

    // Shared. Seen by the workers: the frames queued and handed back.
    std::atomic<int64_t> queued_{0};
    std::atomic<int64_t> handed_back_{0};
    std::atomic<int64_t> taken_{0};     // frames a worker has started
    std::atomic<bool> stopping_{false};
    // Set by the destructor before it stops the workers: each then frees its own canvas on
    // its way out, side by side, rather than the flow freeing them one after another.
    std::atomic<bool> closing_{false};
    signal work_;          // moved by each paint; idle workers wait on it
    std::atomic<int> spinning_{0};      // workers spinning for work
    signal drawn_;         // moved by each frame drawn; the flow waits on it
    std::atomic<int64_t> flow_target_{-1};   // the frame the flow waits for
    signal delivered_more_;   // moved by each delivery; a worker waits on it to reuse a memory
    std::atomic<int> memory_waiters_{0};
    std::vector<std::thread> threads_;
};
