// Presenting finished frames: the show's 70 Hz clock, the mailbox that hands the newest
// frame to the presenter, and the judgement of whether a display paces its presents. The
// refresh-clock test plays a show's main flow and a presenter on one simulated clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "platform/presenting.h"

namespace {

using platform::frame_mailbox;
using platform::frame_pacer;
using platform::mode_13_tick;
using platform::nanoseconds;
using platform::vsync_judge;

constexpr nanoseconds ms = 1'000'000;
constexpr nanoseconds second = 1'000'000'000;

TEST(frame_pacer, holds_frames_to_one_a_tick_and_restarts_after_a_late_one) {
    frame_pacer pacer;
    pacer.restart(1000);
    // Drawn at once: every frame waits for its tick, counted from when the last was due,
    // so 70 frames take exactly 70 ticks however early they were finished.
    nanoseconds now = 1000;
    for (int i = 1; i <= 70; ++i) {
        now = pacer.release(now + ms);
        EXPECT_EQ(now, 1000 + i * mode_13_tick);
    }
    // A frame finished late goes out at once; the next tick counts from it.
    const nanoseconds late = now + 3 * mode_13_tick + 5;
    EXPECT_EQ(pacer.release(late), late);
    EXPECT_EQ(pacer.release(late + 1), late + mode_13_tick);
}

// What the screen showed at one refresh: the frame's number (0: none yet) and whether it
// was new there.
struct refresh_seen {
    nanoseconds at;
    uint64_t frame;
    bool fresh;
};

// A frame going out of the main flow: its number and when.
struct post {
    uint64_t frame;
    nanoseconds at;
    bool operator==(const post&) const = default;
};

struct run {
    std::vector<post> posts;
    std::vector<refresh_seen> refreshes;
};

// The show's main flow draws `frames` frames, frame n taking draw_time(n), each released by
// the 70 Hz clock and posted; a display refreshing at `hz` (0: no vsync, each frame shown
// as it is posted) takes the newest at each refresh. Both on one simulated clock; the
// mailbox's payload is the frame's number again, to catch a frame torn from two posts.
template <typename DrawTime>
run play(int frames, int hz, nanoseconds phase, DrawTime draw_time) {
    run r;
    frame_mailbox<uint64_t> mailbox;
    frame_pacer pacer;
    const nanoseconds start = 50 * ms;
    pacer.restart(start);
    uint64_t shown = 0;
    uint64_t payload = 0;
    auto take = [&](nanoseconds at) {
        const bool fresh = mailbox.take_newer(payload, shown);
        if (fresh) {
            EXPECT_EQ(payload, shown);
        }
        r.refreshes.push_back({at, shown, fresh});
    };
    // Refresh i at phase + i / hz seconds, exactly.
    int64_t refresh = 0;
    auto refresh_time = [&](int64_t i) { return phase + i * second / hz; };
    nanoseconds now = start;
    for (uint64_t n = 1; n <= static_cast<uint64_t>(frames); ++n) {
        const nanoseconds out = pacer.release(now + draw_time(n));
        // The display refreshes while the frame is drawn and waits.
        while (hz && refresh_time(refresh) < out) take(refresh_time(refresh++));
        mailbox.post(n);
        r.posts.push_back({n, out});
        if (!hz) take(out);
        now = out;
    }
    return r;
}

std::vector<uint64_t> shown_frames(const run& r) {
    std::vector<uint64_t> out;
    for (const auto& s : r.refreshes)
        if (s.fresh) out.push_back(s.frame);
    return out;
}

// At every refresh the newest frame posted before it, never an older one than the refresh
// before; a frame that is no newer is shown again, not taken.
void expect_newest_in_order(const run& r) {
    uint64_t last = 0;
    size_t p = 0;
    for (const auto& s : r.refreshes) {
        while (p < r.posts.size() && r.posts[p].at <= s.at) ++p;
        const uint64_t newest = p == 0 ? 0 : r.posts[p - 1].frame;
        ASSERT_EQ(s.frame, newest) << "refresh at " << s.at;
        ASSERT_GE(s.frame, last);
        ASSERT_EQ(s.fresh, s.frame > last);
        last = s.frame;
    }
}

TEST(refresh_clock, each_refresh_shows_the_latest_finished_frame_at_any_rate) {
    constexpr int frames = 7 * 70;  // 7 s of show
    auto fast = [](uint64_t n) { return static_cast<nanoseconds>(2 * ms + (n * 7919 % 9) * ms); };
    const run unpaced = play(frames, 0, 0, fast);
    struct case_ {
        int hz;
        int repeats_at_least;  // refreshes that show the frame before again, in 7 s
        int repeats_at_most;
    } rates[] = {{60, 0, 0}, {70, 0, 0}, {75, 34, 36}, {144, 7 * 74 - 2, 7 * 74 + 2}};
    for (const auto& rate : rates) {
        for (nanoseconds phase : {nanoseconds{0}, 3 * ms + 333'333, 11 * ms}) {
            SCOPED_TRACE(::testing::Message() << rate.hz << " Hz, phase " << phase);
            const run r = play(frames, rate.hz, 50 * ms + phase, fast);
            // The show's own frames and their times do not depend on the display at all.
            EXPECT_EQ(r.posts, unpaced.posts);
            expect_newest_in_order(r);
            const auto shown = shown_frames(r);
            int repeats = 0;
            for (size_t i = 1; i < r.refreshes.size(); ++i) repeats += r.refreshes[i].fresh ? 0 : 1;
            if (rate.hz < 70) {
                // 60 Hz: 6 frames of every 7, never two missed in a row.
                for (size_t i = 1; i < shown.size(); ++i) ASSERT_LE(shown[i] - shown[i - 1], 2u);
                for (uint64_t first = 7; first + 7 <= frames; first += 7) {
                    int in_window = 0;
                    for (uint64_t f : shown) in_window += f >= first && f < first + 7 ? 1 : 0;
                    EXPECT_EQ(in_window, 6) << "frames " << first << "..";
                }
            } else {
                // 70 Hz and faster: every frame is shown; faster displays show some twice.
                ASSERT_GE(shown.size(), frames - 1u);
                for (size_t i = 1; i < shown.size(); ++i) ASSERT_EQ(shown[i], shown[i - 1] + 1);
            }
            EXPECT_GE(repeats, rate.repeats_at_least);
            EXPECT_LE(repeats, rate.repeats_at_most);
        }
    }
    // No vsync: each frame shown once, when it is finished, 70 a second.
    EXPECT_EQ(shown_frames(unpaced).size(), static_cast<size_t>(frames));
    EXPECT_EQ(unpaced.posts.back().at - unpaced.posts.front().at, (frames - 1) * mode_13_tick);
}

// Frames that take longer than a tick now and then (a heavy scene, a scene's files loading):
// the show's frames stay the same, and the display still shows only the newest, in order.
TEST(refresh_clock, slow_frames_change_nothing_but_what_can_be_shown) {
    auto uneven = [](uint64_t n) {
        if (n % 97 == 0) return nanoseconds{180 * ms};  // a load
        return static_cast<nanoseconds>((n * 7919 % 23) * ms);  // 0..22 ms
    };
    const run unpaced = play(2000, 0, 0, uneven);
    for (int hz : {60, 70, 75, 144}) {
        SCOPED_TRACE(::testing::Message() << hz << " Hz");
        const run r = play(2000, hz, 50 * ms + 1, uneven);
        EXPECT_EQ(r.posts, unpaced.posts);
        expect_newest_in_order(r);
    }
}

TEST(frame_mailbox, a_taker_on_another_thread_sees_whole_frames_newest_first_never_older) {
    struct frame {
        uint64_t number;
        uint64_t words[64];
    };
    frame_mailbox<frame> mailbox;
    constexpr uint64_t posts = 20000;
    std::atomic<bool> done{false};
    std::thread poster([&] {
        frame f{};
        for (uint64_t n = 1; n <= posts; ++n) {
            f.number = n;
            for (auto& w : f.words) w = n * 2654435761u;
            mailbox.post(f);
        }
        done = true;
    });
    frame got{};
    uint64_t shown = 0;
    uint64_t last = 0;
    uint64_t takes = 0;
    for (;;) {
        const bool finished = done;
        while (mailbox.take_newer(got, shown)) {
            ++takes;
            ASSERT_EQ(got.number, shown);
            ASSERT_GT(shown, last);
            for (auto w : got.words) ASSERT_EQ(w, got.number * 2654435761u);
            last = shown;
        }
        if (finished) break;
    }
    poster.join();
    EXPECT_EQ(last, posts);
    EXPECT_EQ(mailbox.posted(), posts);
    EXPECT_FALSE(mailbox.take_newer(got, shown));
    EXPECT_GE(takes, 1u);
}

TEST(vsync_judge, paced_only_by_a_display_refresh) {
    struct case_ {
        const char* what;
        std::vector<nanoseconds> intervals;  // repeated to fill the sample
        std::optional<nanoseconds> refresh;  // paced at this refresh; nullopt: unpaced
    } cases[] = {
        {"60 Hz", {16'666'667}, 16'666'667},
        {"144 Hz with jitter", {6'900'000, 7'000'000, 6'950'000}, 6'950'000},
        {"60 Hz, a few presents held back", {16'666'667, 16'666'667, 16'666'667, 16'666'667, 50 * ms}, 16'666'667},
        {"vsync asked for but not done", {50'000}, std::nullopt},
        {"a window not shown, held back", {500 * ms}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vsync_judge judge;
        nanoseconds now = 123 * ms;
        judge.presented(now);
        for (int i = 0; i < vsync_judge::sample; ++i) {
            ASSERT_EQ(judge.state(), vsync_judge::verdict::measuring);
            now += c.intervals[static_cast<size_t>(i) % c.intervals.size()];
            judge.presented(now);
        }
        if (c.refresh) {
            EXPECT_EQ(judge.state(), vsync_judge::verdict::paced);
            EXPECT_EQ(judge.refresh(), *c.refresh);
        } else {
            EXPECT_EQ(judge.state(), vsync_judge::verdict::unpaced);
        }
        // The verdict stands.
        judge.presented(now + 1);
        EXPECT_NE(judge.state(), vsync_judge::verdict::measuring);
    }
}

}  // namespace
