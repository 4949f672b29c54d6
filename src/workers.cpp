// The thread pool behind workers::run. A pass is published by bumping a generation
// number; parts are claimed through words that hold the generation (high half) beside the
// count claimed (low half), so a worker that is late from one pass can never claim a part
// of the next. Workers spin for a while after a pass, since the next pass of a frame
// follows within microseconds, and then sleep on the pool's state word.
#include "workers.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "spin_wait.h"

namespace workers {

namespace {

using spin_wait::relax;

// The parts of a pass are dealt out by number: of T threads, thread k (the caller is 0)
// owns the parts whose number leaves k when divided by T, and claims them one by one
// through its own claim word, which no other thread touches while k is busy. Passes over
// the same rows thus give each row to the same thread, whose cache still holds it. A
// thread that has done its own parts takes what is left of the others', so a thread that
// is slow to start holds nothing up.
struct alignas(64) lane {
    std::atomic<uint64_t> claim{0};   // generation << 32 | own parts claimed so far
};

// The pool's state word: the generation of the latest pass and whether it is open to
// workers. A worker goes inside a pass only while it is open (it marks itself inside on its
// own cache line, then checks), and the caller closes a pass and waits until no worker is
// inside before it writes the next one, so a worker never sees one pass's task with
// another's parts.
constexpr uint64_t open_bit = 1;
inline uint32_t generation_of(uint64_t state) { return static_cast<uint32_t>(state >> 32); }

struct alignas(64) presence {
    std::atomic<bool> inside{false};
};

struct pool {
    // Each on a cache line of its own: idle workers keep reading the state, and every
    // thread that runs out of parts writes the count of parts left.
    alignas(64) std::atomic<uint64_t> state{0};
    alignas(64) std::atomic<int32_t> remaining{0};   // parts of the current pass not yet done
    // The pass, written by the caller while it is closed.
    alignas(64) int32_t first = 0, end = 0;          // parts first..end-1
    int32_t team = 1;                                // threads of the pool, the caller included
    task work = nullptr;
    void* context = nullptr;
    std::atomic<bool> stopping{false};
    lane lanes[max_count];
    presence present[max_count];
    std::vector<std::thread> threads;

    ~pool() { stop(); }

    // Does parts of the pass of generation `g`, its own first, until none is left unclaimed.
    void take_parts(uint32_t g, int32_t self) {
        const int32_t from = first, to = end, t = team;
        int32_t done = 0;
        for (int32_t v = 0; v < t; ++v) {
            const int32_t k = (self + v) % t;
            // Thread k's parts: lowest, lowest + t, ... below `to`.
            const int32_t lowest = from + ((k - from % t) % t + t) % t;
            const int32_t owned = to > lowest ? (to - lowest + t - 1) / t : 0;
            std::atomic<uint64_t>& claim = lanes[k].claim;
            uint64_t word = claim.load(std::memory_order_acquire);
            for (;;) {
                const auto i = static_cast<int32_t>(word & 0xFFFFFFFFu);
                if (generation_of(word) != g || i >= owned) break;
                if (!claim.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel)) continue;
                work(context, lowest + t * i);
                ++done;
                word = claim.load(std::memory_order_acquire);
            }
        }
        if (done > 0) remaining.fetch_sub(done, std::memory_order_acq_rel);
    }

    static bool ready(uint64_t s, uint32_t seen) { return generation_of(s) != seen && (s & open_bit) != 0; }

    // Goes inside the open pass whose generation is not `seen`; false when there is none.
    bool enter(int32_t self, uint32_t seen, uint32_t& g) {
        if (!ready(state.load(std::memory_order_acquire), seen)) return false;
        present[self].inside.store(true, std::memory_order_seq_cst);
        const uint64_t s = state.load(std::memory_order_seq_cst);
        if (!ready(s, seen)) {
            present[self].inside.store(false, std::memory_order_release);
            return false;
        }
        g = generation_of(s);
        return true;
    }

    void worker(int32_t self) {
        uint32_t seen = generation_of(state.load(std::memory_order_acquire));
        for (;;) {
            uint32_t g = 0;
            if (enter(self, seen, g)) {
                take_parts(g, self);
                present[self].inside.store(false, std::memory_order_release);
                seen = g;
                continue;
            }
            if (stopping.load(std::memory_order_acquire)) return;
            // The next pass of a frame follows within microseconds: spin a while, then sleep
            // until the state word changes (stop() changes it too).
            spin_wait::until(state, [&](uint64_t now) {
                return ready(now, seen) || stopping.load(std::memory_order_relaxed);
            });
        }
    }

    // Closes the latest pass and waits until no worker is inside it.
    void close_pass() {
        state.store(state.load(std::memory_order_relaxed) & ~open_bit, std::memory_order_seq_cst);
        for (int32_t k = 1; k < team; ++k)
            while (present[k].inside.load(std::memory_order_seq_cst)) relax();
    }

    void run(int32_t from, int32_t to, task t, void* c) {
        if (to <= from) return;
        if (threads.empty() || to - from == 1) {
            for (int32_t part = from; part < to; ++part) t(c, part);
            return;
        }
        close_pass();
        const uint32_t g = generation_of(state.load(std::memory_order_relaxed)) + 1;
        work = t;
        context = c;
        first = from;
        end = to;
        remaining.store(to - from, std::memory_order_relaxed);
        for (lane& l : lanes) l.claim.store(static_cast<uint64_t>(g) << 32, std::memory_order_relaxed);
        state.store(static_cast<uint64_t>(g) << 32 | open_bit, std::memory_order_release);
        state.notify_all();
        take_parts(g, 0);
        while (remaining.load(std::memory_order_acquire) != 0) relax();
    }

    void start(int n) {
        stop();
        stopping.store(false);
        team = n;
        for (int i = 1; i < n; ++i) threads.emplace_back([this, i] { worker(i); });
    }

    void stop() {
        if (threads.empty()) return;
        close_pass();
        stopping.store(true, std::memory_order_seq_cst);
        state.fetch_add(uint64_t{1} << 32, std::memory_order_seq_cst);   // wakes the sleepers
        state.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
        team = 1;
    }
};

pool workers;

}  // namespace

void set_count(int n) {
    n = std::clamp(n, 1, max_count);
    if (n != workers.team) workers.start(n);
}

int count() { return workers.team; }

int machine_count() {
    // One processor is left for the threads beside the show (the music mixed ahead).
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 2u, 9u) - 1);
}

void run(int32_t first, int32_t end, task work, void* context) { workers.run(first, end, work, context); }

}  // namespace workers
