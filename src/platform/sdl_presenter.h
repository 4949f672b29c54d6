// The live back-end's presenter thread, which makes every SDL video call, and its door:
// the main flow (and the sync callback, for a new border) rings the bell, hands it requests
// and waits for their answers, and at the end asks it to stop. One object, made by the
// video seam (sdl_video.cpp); every member is guarded by its lock but the thread itself,
// which only the main flow starts and stops.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/presenting.h"

namespace platform::sdl {

class presenter_thread {
public:
    // Wakes the presenter: a frame was posted or the border changed.
    void ring();
    // On the presenter: waits until the bell rings or `deadline` passes, and forgets the
    // ring; false once the end is asked for.
    bool wait_for_bell(nanoseconds deadline);
    // On the presenter: forgets a ring without waiting; false once the end is asked for.
    bool forget_ring();
    // On the presenter: runs what the main flow has asked for, in order.
    void run_requests();

    // Runs `work` on the presenter and waits until it is done; at once when called there.
    // The thread runs `body` from the first call on; `on_start` is called as it starts.
    void call(const std::function<void()>& work, void (*body)(), void (*on_start)());
    bool started() const { return thread_ != nullptr; }
    bool is_current() const { return thread_ && std::this_thread::get_id() == id_; }
    // Asks `body` to end and waits for the thread (from the main flow).
    void stop();

private:
    std::mutex lock_;
    std::condition_variable bell_;
    std::condition_variable answered_;
    bool rung_ = false;
    bool quit_requested_ = false;
    std::vector<const std::function<void()>*> requests_;
    uint64_t requests_queued_ = 0;
    uint64_t requests_done_ = 0;
    std::thread* thread_ = nullptr;
    std::thread::id id_;
};

}  // namespace platform::sdl
