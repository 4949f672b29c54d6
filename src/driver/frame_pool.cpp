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
//
// No lock is taken. The flow publishes a frame by storing the count of frames queued after
// writing its plan; a worker takes one by raising the count taken; a frame drawn is its
// slot's number stored. A thread that finds nothing to do spins a counted number of steps
// on the count it waits for (no clock is read), then sleeps on its word. Every change is
// stored before the word moves and the sleepers are counted before the waiter looks again,
// all sequentially consistent, so either the changer sees the sleeper and wakes it or the
// sleeper sees the change. The flow wakes no worker while one is spinning for work: that
// one takes the frame; a worker that takes a frame and leaves more waking the next one.
#include "driver/frame_pool.h"

#include <algorithm>
#include <iterator>

#include "spin_wait.h"
#include "word_wait.h"

#include "display/vga.h"
#include "driver/show.h"
#include "frame.h"
#include "geometry/space.h"
#include "platform/video.h"
#include "render/render.h"

namespace {
constexpr int slots_per_thread = 32;
}  // namespace

struct frame_pool::canvas {
    vga screen;
    render camera;
    std::unique_ptr<uint32_t[]> overlay{new uint32_t[frame_words]()};
    std::unique_ptr<uint32_t[]> background{new uint32_t[frame_words]()};
    // Frame memories used in turn, and the frame last drawn into each: enough that a
    // worker's share of a full set of slots fits without waiting for a delivery.
    static constexpr int memories = slots_per_thread + 4;
    std::unique_ptr<uint8_t[]> memory[memories];
    int64_t drawn_into[memories];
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
// batch of them, half of them a batch. Frames differ in cost and threads are descheduled
// now and then: 32 a worker kept 8 workers 25 % busier than 8 a worker did (wall time of
// a whole muted capture, alternated runs on a machine with other work); 64 gained no more.
size_t slot_count(int threads) { return static_cast<size_t>(std::max(4, slots_per_thread * threads)); }

// Steps of spinning before sleeping: a worker waits about as long as the flow takes to
// plan a frame or two, the flow as long as a frame takes to draw at most (some tens of
// microseconds); neither holds a processor long that another process could use.
constexpr int worker_spin_steps = 1 << 13;
constexpr int flow_spin_steps = 1 << 13;

constexpr auto order = std::memory_order_seq_cst;

// Moves `word` and wakes one sleeper (or all) if there is any.
void move(std::atomic<uint32_t>& word, const std::atomic<int>& sleepers, bool all) {
    word.fetch_add(1, order);
    if (sleepers.load(order) == 0) return;
    if (all) word_wait::wake_all(word);
    else word_wait::wake_one(word);
}

// Sleeps on `word` until `ready()`; the caller has spun already.
template <typename Ready>
void sleep_until(std::atomic<uint32_t>& word, std::atomic<int>& sleepers, Ready ready) {
    sleepers.fetch_add(1, order);
    for (;;) {
        const uint32_t seen = word.load(order);
        if (ready()) break;
        word_wait::wait(word, seen);
    }
    sleepers.fetch_sub(1, order);
}

// Spins `steps` steps, then sleeps, until `ready()`.
template <typename Ready>
void wait_until(std::atomic<uint32_t>& word, std::atomic<int>& sleepers, int steps, Ready ready) {
    for (int i = 0; i < steps; ++i) {
        if (ready()) return;
        spin_wait::relax();
    }
    if (!ready()) sleep_until(word, sleepers, ready);
}

}  // namespace

frame_pool::frame_pool(int threads, delivery deliver) : deliver_(std::move(deliver)) {
    threads = std::max(1, threads);
    slot_count_ = slot_count(threads);
    slots_ = std::make_unique<slot[]>(slot_count_);
    // Each worker makes its own canvas, while the flow starts the show.
    canvases_.resize(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { work(static_cast<size_t>(i)); });
}

frame_pool::~frame_pool() {
    closing_.store(true, order);
    stop();
}

void frame_pool::stop() {
    stopping_.store(true, order);
    for (signal* s : {&work_, &drawn_, &delivered_more_}) {
        s->word.fetch_add(1, order);
        word_wait::wake_all(s->word);
    }
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

bool frame_pool::take(int64_t& n) {
    for (;;) {
        int64_t t = taken_.load(order);
        const auto waiting = [&] {
            t = taken_.load(order);
            return stopping_.load(order) || t < queued_.load(order);
        };
        if (!waiting()) {
            spinning_.fetch_add(1, order);
            for (int i = 0; i < worker_spin_steps && !waiting(); ++i) spin_wait::relax();
            // No longer spinning before the last look: a paint from now on wakes a sleeper.
            spinning_.fetch_sub(1, order);
            if (!waiting()) sleep_until(work_.word, work_.sleepers, waiting);
        }
        if (stopping_.load(order)) return false;
        if (taken_.compare_exchange_weak(t, t + 1, order)) {
            n = t;
            // More frames waiting: the next sleeper takes them, unless someone spins.
            if (t + 1 < queued_.load(order) && spinning_.load(order) == 0) move(work_.word, work_.sleepers, false);
            return true;
        }
    }
}

void frame_pool::work(size_t self) {
    canvases_[self] = std::make_unique<canvas>();
    struct freed_on_close {
        frame_pool& pool;
        size_t self;
        ~freed_on_close() {
            if (pool.closing_.load(order)) pool.canvases_[self].reset();
        }
    } freed{*this, self};
    canvas& c = *canvases_[self];
    for (auto& m : c.memory) m = std::make_unique<uint8_t[]>(frame_words);
    std::fill(std::begin(c.drawn_into), std::end(c.drawn_into), int64_t{-2});
    int64_t n = 0;
    while (take(n)) {
        slot& s = slots_[static_cast<size_t>(n) % slot_count_];
        // The plan, the show and the generation were written before the frame was queued.
        const frame_plan plan = s.plan;
        const show_state* show = show_;
        const int64_t generation = generation_;
        // The memory's last frame and the one after it delivered.
        const int m = c.next_memory;
        c.next_memory = (m + 1) % canvas::memories;
        const int64_t needed = c.drawn_into[m] + 2;
        if (handed_back_.load(order) < needed) {
            memory_waiters_.fetch_add(1, order);
            // The flow may be waiting for a later frame: the drawn ones are delivered now.
            move(drawn_.word, drawn_.sleepers, false);
            const auto ready = [&] { return stopping_.load(order) || handed_back_.load(order) >= needed; };
            wait_until(delivered_more_.word, delivered_more_.sleepers, worker_spin_steps, ready);
            memory_waiters_.fetch_sub(1, order);
            if (stopping_.load(order)) return;
        }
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
        c.drawn_into[m] = n;
        s.memory = memory;
        s.drawn.store(n, order);
        // The flow is woken for the frame it waits for, or to deliver for a waiting worker.
        drawn_.word.fetch_add(1, order);
        if (drawn_.sleepers.load(order) > 0 && (n == flow_target_.load(order) || memory_waiters_.load(order) > 0))
            word_wait::wake_one(drawn_.word);
    }
}

bool frame_pool::drawn(int64_t n) const { return slots_[static_cast<size_t>(n) % slot_count_].drawn.load(order) == n; }

bool frame_pool::deliver_next(bool wait) {
    const int64_t n = delivered_;
    if (n >= painted_) return false;
    if (!drawn(n)) {
        if (!wait) return false;
        wait_for(n);
        if (!drawn(n)) return false;   // stopped: it will never be drawn
    }
    const slot& s = slots_[static_cast<size_t>(n) % slot_count_];
    const uint8_t* memory = s.memory;
    delivered_ = n + 1;
    handed_back_.store(delivered_, order);
    move(delivered_more_.word, delivered_more_.sleepers, true);
    if (deliver_) deliver_(n, memory);
    return true;
}

void frame_pool::wait_for(int64_t target) {
    flow_target_.store(target, order);
    const auto ready = [&] {
        return stopping_.load(order) || drawn(target) || (memory_waiters_.load(order) > 0 && drawn(delivered_));
    };
    if (!ready()) {
        ++flow_waits_;
        wait_until(drawn_.word, drawn_.sleepers, flow_spin_steps, ready);
    }
    flow_target_.store(-1, order);
}

void frame_pool::paint(const show_state& /*s*/, const frame_plan& plan) {
    while (deliver_next(false)) {
    }
    const int64_t n = painted_;
    // The slot's last frame, n - slot_count, is delivered and so is the one after it.
    const auto count = static_cast<int64_t>(slot_count_);
    if (delivered_ < n - count + 2) {
        // Every slot taken: wait for half of them to be drawn and deliver them together.
        const int64_t target = std::min(n - 1, delivered_ + count / 2 - 1);
        if (!drawn(target)) wait_for(target);
        while (deliver_next(false)) {
        }
        while (delivered_ < n - count + 2)
            if (!deliver_next(true)) break;
    }
    slots_[static_cast<size_t>(n) % slot_count_].plan = plan;
    painted_ = n + 1;
    queued_.store(painted_, order);
    work_.word.fetch_add(1, order);
    // A spinning worker takes it; else one asleep is woken.
    if (spinning_.load(order) == 0 && work_.sleepers.load(order) > 0) word_wait::wake_one(work_.word);
    platform::present_frame();
}

void frame_pool::settle() {
    while (deliver_next(true)) {
    }
}

void frame_pool::refresh(const show_state& s) {
    // Each worker copies what it draws with before its next frame; the frames queued from
    // now on carry the change to them.
    show_ = &s;
    ++generation_;
}
