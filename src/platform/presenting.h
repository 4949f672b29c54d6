// How finished frames reach the screen, apart from any window system: the show's own 70 Hz
// clock for finished frames, the mailbox that hands the latest finished frame to whoever
// shows it (the newest wins; older ones not yet shown are dropped), and the test of whether
// a display really paces its presents (vsync). Times are nanoseconds on a steady clock.
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

using nanoseconds = int64_t;

// One refresh of mode 0x13: 1/70 s.
constexpr nanoseconds mode_13_tick = 1'000'000'000 / 70;

// The show's clock for finished frames: at most one a tick. A frame finished within a tick
// of the last one goes out when that tick is over; the next tick is counted from when this
// one was due, so a show that draws faster than the clock runs at exactly 70 frames a
// second. A frame finished late goes out at once and the count starts again from it.
class frame_pacer {
public:
    // The clock starts (the graphics mode was set) at `now`.
    void restart(nanoseconds now) { last_ = now; }
    // A frame is finished at `now`: when it goes out, `now` or the end of the running tick.
    nanoseconds release(nanoseconds now);
    nanoseconds last_release() const { return last_; }

private:
    nanoseconds last_ = 0;
};

// The latest finished frame, from the flow that draws to the one that shows. Each post is
// numbered from 1; taking gives the newest post and only when it is newer than the one
// taken before, so a slow taker skips frames and never sees one out of order, and a fast
// one (a display refreshing faster than frames are finished) is told there is nothing new.
// Posting never waits for the taker beyond the copy.
template <typename Frame>
class frame_mailbox {
public:
    void post(const Frame& frame) {
        std::lock_guard<std::mutex> hold(lock_);
        slot_ = frame;
        ++posted_;
    }
    // True, with the newest frame in `out` and its number in `shown`, when a frame newer
    // than `shown` has been posted.
    bool take_newer(Frame& out, uint64_t& shown) {
        std::lock_guard<std::mutex> hold(lock_);
        if (posted_ <= shown) return false;
        out = slot_;
        shown = posted_;
        return true;
    }
    uint64_t posted() const {
        std::lock_guard<std::mutex> hold(lock_);
        return posted_;
    }

private:
    mutable std::mutex lock_;
    Frame slot_{};
    uint64_t posted_ = 0;
};

// Whether presents asked to wait for the display's refresh really do: judged from the
// times the first presents return. Paced when their median interval is a refresh of some
// display (24 to 250 Hz); a vsync that is only asked for returns at once (or the window is
// not shown and presents are held back for long), and the frames are then paced by the
// show's own clock instead.
class vsync_judge {
public:
    enum class verdict { measuring, paced, unpaced };
    static constexpr int sample = 24;
    static constexpr nanoseconds shortest = 1'000'000'000 / 250;
    static constexpr nanoseconds longest = 1'000'000'000 / 24;

    // A present returned at `now`.
    void presented(nanoseconds now);
    verdict state() const { return state_; }
    // The median interval measured: one refresh of the display, once judged paced.
    nanoseconds refresh() const { return refresh_; }

private:
    verdict state_ = verdict::measuring;
    nanoseconds last_ = 0;
    int count_ = 0;  // presents seen
    nanoseconds intervals_[sample] = {};
    nanoseconds refresh_ = 0;
};

}  // namespace platform
