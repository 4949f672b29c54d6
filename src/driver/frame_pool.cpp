// The frame pool. Frame n's plan lives in slot n % slot_count from the moment the flow
// paints it until it is delivered. Each worker draws into frame memories of its own, in
// turn, so that what it writes is in its own cache; it uses one again only once the frame
// last drawn there and the frame after that are delivered, so the memory handed to the
// delivery of frame n stays as it is until the next delivery. With two memories or more
// that wait always ends: the lowest frame not yet delivered waits for none but lower ones.
// Workers take frames in painting order, one at a time, and may finish them in any order;
// the flow hands them back strictly in order.
//
// Hand-offs come in batches: when every slot is taken the flow sleeps until half of them
// are drawn, not just the oldest, then delivers those and paints as many new frames. So
// the flow is woken once for many frames, and the workers find frames waiting the whole
// time instead of running dry each time the flow waits for the oldest one. A worker that
// needs a delivery to free its next memory wakes the flow early.
#include "driver/frame_pool.h"

#include <algorithm>

#include "display/vga.h"
#include "driver/show.h"
#include "frame.h"
#include "geometry/space.h"
#include "platform/video.h"
#include "render/render.h"

struct frame_pool::canvas {
    vga screen;
    render camera;
    std::unique_ptr<uint32_t[]> overlay{new uint32_t[frame_words]()};
    std::unique_ptr<uint32_t[]> background{new uint32_t[frame_words]()};
    // Frame memories used in turn, and the frame last drawn into each: enough that a
    // worker's share of a full set of slots fits without waiting for a delivery.
    static constexpr int memories = 12;
    std::unique_ptr<uint8_t[]> memory[memories];
    int64_t drawn_into[memories] = {-2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2};
    int next_memory = 0;
    int64_t generation = -1;   // of the show's data last copied
    space first, hammer, sickle;
    std::unique_ptr<space> bottle, greets;
    bool open = false;

    frame_canvas view() {
        return {&screen, &camera, overlay.get(), background.get(), &first, &hammer, &sickle, bottle.get(),
                greets.get()};
    }

    // The show's display, camera and objects as they stand now.
    void copy(const show_state& s) {
        if (!open) {
            screen.open_offscreen(*s.screen);
            camera.attach(&screen);
            open = true;
        }
        camera.camera = s.camera.camera;
        camera.focal = s.camera.focal;
        camera.near_limit = s.camera.near_limit;
        camera.far_limit = s.camera.far_limit;
        first = s.first;
        hammer = s.hammer;
        sickle = s.sickle;
        bottle = s.bottle ? std::make_unique<space>(*s.bottle) : nullptr;
        greets = s.greets ? std::make_unique<space>(*s.greets) : nullptr;
    }
};

namespace {

// Enough frames in flight that every worker has frames waiting while the flow waits for a
// batch of them: 8 a worker, half of them a batch.
size_t slot_count(int threads) { return static_cast<size_t>(std::max(4, 8 * threads)); }

}  // namespace

frame_pool::frame_pool(int threads, delivery deliver) : deliver_(std::move(deliver)) {
    threads = std::max(1, threads);
    slots_.resize(slot_count(threads));
    // Each worker makes its own canvas, while the flow starts the show.
    canvases_.resize(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { work(static_cast<size_t>(i)); });
}

frame_pool::~frame_pool() { stop(); }

void frame_pool::stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    frame_drawn_.notify_all();
    delivered_more_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void frame_pool::work(size_t self) {
    canvases_[self] = std::make_unique<canvas>();
    canvas& c = *canvases_[self];
    for (auto& m : c.memory) m = std::make_unique<uint8_t[]>(frame_words);
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        work_ready_.wait(hold, [this] { return stopping_ || taken_ < painted_; });
        if (stopping_) return;
        const int64_t n = taken_++;
        slot& s = slots_[static_cast<size_t>(n) % slots_.size()];
        const frame_plan plan = s.plan;
        const show_state* show = show_;
        const int64_t generation = generation_;
        // The memory's last frame and the one after it delivered.
        const int m = c.next_memory;
        c.next_memory = (m + 1) % canvas::memories;
        if (delivered_ < c.drawn_into[m] + 2) {
            ++workers_waiting_;
            // The flow may be waiting for a later frame: the drawn ones are delivered now.
            if (flow_waiting_) frame_drawn_.notify_one();
            delivered_more_.wait(hold, [&] { return stopping_ || delivered_ >= c.drawn_into[m] + 2; });
            --workers_waiting_;
            if (stopping_) return;
        }
        hold.unlock();
        // The show's data changes only while no frame is in flight, so a copy made now is
        // what the frames since the last refresh need.
        if (c.generation != generation) {
            c.copy(*show);
            c.generation = generation;
        }
        if (hook_) hook_(n);
        uint8_t* memory = c.memory[m].get();
        if (plan.draw) {
            c.screen.set_frame(memory);
            draw_frame(*show, c.view(), plan);
        }
        hold.lock();
        c.drawn_into[m] = n;
        s.memory = memory;
        s.drawn = n;
        if (flow_waiting_ && (n == flow_target_ || (n == delivered_ && workers_waiting_ > 0)))
            frame_drawn_.notify_one();
    }
}

bool frame_pool::drawn(int64_t n) const { return slots_[static_cast<size_t>(n) % slots_.size()].drawn == n; }

bool frame_pool::deliver_next(bool wait) {
    std::unique_lock<std::mutex> hold(lock_);
    const int64_t n = delivered_;
    if (n >= painted_) return false;
    slot& s = slots_[static_cast<size_t>(n) % slots_.size()];
    if (s.drawn != n) {
        if (!wait) return false;
        wait_for(hold, n);
        if (s.drawn != n) return false;   // stopped: it will never be drawn
    }
    delivered_ = n + 1;
    const uint8_t* memory = s.memory;
    const bool wake = workers_waiting_ > 0;
    hold.unlock();
    if (wake) delivered_more_.notify_all();
    if (deliver_) deliver_(n, memory);
    return true;
}

void frame_pool::wait_for(std::unique_lock<std::mutex>& hold, int64_t target) {
    flow_target_ = target;
    flow_waiting_ = true;
    ++flow_waits_;
    frame_drawn_.wait(hold, [&] {
        return stopping_ || drawn(target) || (workers_waiting_ > 0 && drawn(delivered_));
    });
    flow_waiting_ = false;
}

void frame_pool::paint(const show_state& /*s*/, const frame_plan& plan) {
    while (deliver_next(false)) {
    }
    const int64_t n = painted_;
    // The slot's last frame, n - slot_count, is delivered and so is the one after it.
    const auto count = static_cast<int64_t>(slots_.size());
    if (delivered_ < n - count + 2) {
        // Every slot taken: wait for half of them to be drawn and deliver them together.
        {
            std::unique_lock<std::mutex> hold(lock_);
            const int64_t target = std::min(n - 1, delivered_ + count / 2 - 1);
            if (!drawn(target)) wait_for(hold, target);
        }
        while (deliver_next(false)) {
        }
        while (delivered_ < n - count + 2)
            if (!deliver_next(true)) break;
    }
    slots_[static_cast<size_t>(n) % slots_.size()].plan = plan;
    {
        std::lock_guard<std::mutex> hold(lock_);
        painted_ = n + 1;
    }
    work_ready_.notify_one();
    platform::present_frame();
}

void frame_pool::settle() {
    while (deliver_next(true)) {
    }
}

void frame_pool::refresh(const show_state& s) {
    // Each worker copies what it draws with before its next frame.
    std::lock_guard<std::mutex> hold(lock_);
    show_ = &s;
    ++generation_;
}
