// Whole frames drawn side by side: the timeline's flow decides each frame and hands its
// plan to the pool; worker threads draw the frames, each start to finish on a canvas of its
// own (display, camera, buffers, copies of the objects) into the frame memory of the
// frame's slot; the flow gets the finished frames back in the order it painted them.
//
// Idle workers sleep on a condition variable, and so does the flow when it waits for
// frames: nothing spins. The flow waits for frames in batches (see frame_pool.cpp).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
    // Times the flow slept waiting for drawn frames, so far.
    int64_t flow_waits() const { return flow_waits_; }
    void set_draw_hook(draw_hook hook) { hook_ = std::move(hook); }

private:
    struct canvas;
    struct slot {
        frame_plan plan;
        const uint8_t* memory = nullptr;   // where the worker drew it
        int64_t drawn = -1;                // the number of the frame last drawn here
    };

    void work(size_t self);
    // Delivers the next frame, waiting for it when `wait`; false when not waiting and it is
    // not drawn yet.
    bool deliver_next(bool wait);
    // Sleeps until frame `target` is drawn, or the oldest frame is drawn and a worker waits
    // for its delivery, or the pool stops. Holds lock_.
    void wait_for(std::unique_lock<std::mutex>& hold, int64_t target);
    bool drawn(int64_t n) const;   // with lock_ held

    delivery deliver_;
    draw_hook hook_;
    std::vector<slot> slots_;
    std::vector<std::unique_ptr<canvas>> canvases_;
    const show_state* show_ = nullptr;   // as the last refresh gave it
    int64_t generation_ = 0;             // refreshes so far

    std::mutex lock_;
    std::condition_variable work_ready_;    // workers wait here for frames
    std::condition_variable frame_drawn_;   // the flow waits here for the next frame
    std::condition_variable delivered_more_;   // a worker waits here to reuse its frame memory
    int workers_waiting_ = 0;
    int64_t painted_ = 0;      // frames queued
    int64_t taken_ = 0;        // frames a worker has started
    int64_t delivered_ = 0;    // frames handed back
    bool flow_waiting_ = false;
    int64_t flow_target_ = -1;   // the frame the flow waits for
    int64_t flow_waits_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
