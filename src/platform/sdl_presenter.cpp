// The presenter thread's door bell and request queue.
#include "platform/sdl_presenter.h"

#include <chrono>

namespace platform::sdl {

void presenter_thread::ring() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        rung_ = true;
    }
    bell_.notify_one();
}

bool presenter_thread::wait_for_bell(nanoseconds deadline) {
    std::unique_lock<std::mutex> hold(lock_);
    // A ring that came before the wait still counts: rung_ is already true, so this returns at
    // once. Several rings before one wait make a single wake-up.
    bell_.wait_until(hold, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)),
                     [this] { return rung_ || quit_requested_; });
    rung_ = false;
    return !quit_requested_;
}

bool presenter_thread::forget_ring() {
    std::lock_guard<std::mutex> hold(lock_);
    rung_ = false;
    return !quit_requested_;
}

void presenter_thread::run_requests() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!requests_.empty()) {
        // The pointer stays good because its owner is blocked in call() until this work is counted
        // as done.
        const std::function<void()>* work = requests_.front();
        requests_.erase(requests_.begin());
        // The work runs unlocked, so it can ring the bell itself and others can queue meanwhile.
        hold.unlock();
        (*work)();
        hold.lock();
        ++requests_done_;
        answered_.notify_all();
    }
}

void presenter_thread::call(const std::function<void()>& work, void (*body)(), void (*on_start)()) {
    if (is_current()) {
        work();
        return;
    }
    if (!thread_) {
        thread_ = new std::thread(body);
        id_ = thread_->get_id();
        on_start();
    }
    std::unique_lock<std::mutex> hold(lock_);
    requests_.push_back(&work);
    // Requests run in order, so a count is enough: the third gets ticket 3 and waits until
    // requests_done_ reaches 3.
    const uint64_t ticket = ++requests_queued_;
    rung_ = true;
    bell_.notify_one();
    answered_.wait(hold, [this, ticket] { return requests_done_ >= ticket; });
}

void presenter_thread::stop() {
    if (!thread_) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_requested_ = true;
    }
    bell_.notify_one();
    // Joined with the lock released, since the body must take it to see quit_requested_.
    thread_->join();
    delete thread_;
    thread_ = nullptr;
}

}  // namespace platform::sdl
