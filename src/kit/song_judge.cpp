// The song tried in a child process before anything plays it, or while the show plays it
// behind the trial.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/kit.h"
#include "kit/song_check.h"
#include "kit/song_trial.h"
#include "kit/song_walk.h"
#include "platform/apart.h"

namespace kit {

namespace {

// The songs tried so far in this process, with their trials (over or still running).
std::mutex trials_lock;
std::vector<std::shared_ptr<song_trial>> trials;
// A program tries one song or two; a tool going through many keeps the last few.
constexpr size_t trials_kept = 4;

// The time the child is allowed before the song counts as one the library hangs on.
constexpr int trial_seconds_allowed = 60;

song_check verdict_of(const platform::apart_result& r, song_check out);

// Starts the child on the calling thread, and waits for it there (`wait_here`) or on a
// thread of the trial's own. Notes of the child: 0 ticks walked, 1 position, 2 row, 3 how
// the walk ended (1: its end was reached, 2: the module did not load).
void start_trial(const std::shared_ptr<song_trial>& trial, const song_check& out, bool wait_here) {
    song_trial* t = trial.get();
    const std::span<const uint8_t> bytes(t->bytes);
    const int64_t longest_frames = static_cast<int64_t>(std::max(0.0, t->seconds) * sample_rate);
    const bool muted = t->muted;
    const auto walk = [bytes, longest_frames, muted](platform::apart_notes notes) {
        song_outline outline;
        int64_t frames = 0;
        const int error = walk_song(bytes, outline, [&](const walked_tick& tick) {
            notes[0] = notes[0] + 1;
            notes[1] = tick.position;
            notes[2] = tick.row;
            frames += tick.frames;
            return tick.loops < 1 && frames < longest_frames;
        }, muted);
        notes[3] = error == ok ? 1 : 2;
    };
    platform::apart_child_ptr child = platform::start_apart(walk);
    // Where nothing runs apart, the kit relies on its own checks.
    if (!child) return t->conclude(out);
    auto wait = [t, out](platform::apart_child_ptr started) {
        const platform::apart_result r =
            platform::finish_apart(std::move(started), trial_seconds_allowed, [t](const int64_t* notes) {
                t->advance(notes[0]);
                return !t->quit.load();
            });
        t->conclude(r.stopped ? out : verdict_of(r, out));
    };
    if (wait_here) wait(std::move(child));
    else t->waiter = std::thread(wait, std::move(child));
}

// The answer known once the trial is started or found (and, with `wait`, over).
song_check judge(std::span<const uint8_t> bytes, double seconds, bool muted, bool wait) {
    song_check out = check_song(bytes);
    if (!out.is_xm || !out.refusal.empty()) return out;
    std::shared_ptr<song_trial> trial;
    bool fresh = false;
    {
        std::lock_guard<std::mutex> hold(trials_lock);
        for (const auto& t : trials)
            if (t->seconds == seconds && t->muted == muted &&
                std::equal(t->bytes.begin(), t->bytes.end(), bytes.begin(), bytes.end()))
                trial = t;
        if (!trial) {
            trial = std::make_shared<song_trial>();
            trial->bytes.assign(bytes.begin(), bytes.end());
            trial->seconds = seconds;
            trial->muted = muted;
            if (trials.size() == trials_kept) trials.erase(trials.begin());
            trials.push_back(trial);
            fresh = true;
        }
    }
    if (fresh) start_trial(trial, out, wait);
    if (wait) trial->reaches(std::numeric_limits<int64_t>::max());
    std::lock_guard<std::mutex> hold(trial->lock);
    if (trial->state.load() != song_trial::running) return trial->verdict;
    out.trial = std::move(trial);
    return out;
}

}  // namespace

song_check judge_song_ahead(std::span<const uint8_t> bytes, double seconds, bool muted) {
    return judge(bytes, seconds, muted, false);
}

song_check judge_song(std::span<const uint8_t> bytes, double seconds, bool muted) {
    return judge(bytes, seconds, muted, true);
}

bool trial_reaches(song_trial& t, int64_t ticks) { return t.reaches(ticks); }

std::string trial_refusal(song_trial& t) { return t.refusal(); }

void song_trial::advance(int64_t played) {
    {
        std::lock_guard<std::mutex> hold(lock);
        ticks.store(played);
    }
    moved.notify_all();
}

void song_trial::conclude(const song_check& answer) {
    {
        std::lock_guard<std::mutex> hold(lock);
        verdict = answer;
        verdict.trial = nullptr;
        state.store(answer.refusal.empty() ? passed : refused);
    }
    moved.notify_all();
}

bool song_trial::reaches(int64_t played) {
    const int now = state.load(std::memory_order_acquire);
    if (now == passed) return true;
    if (now == running && ticks.load(std::memory_order_acquire) >= played) return true;
    std::unique_lock<std::mutex> hold(lock);
    moved.wait(hold, [&] { return state.load() != running || ticks.load() >= played; });
    return state.load() != refused;
}

std::string song_trial::refusal() {
    std::lock_guard<std::mutex> hold(lock);
    return state.load() == refused ? verdict.refusal : std::string();
}

song_trial::~song_trial() {
    quit.store(true);
    if (waiter.joinable()) waiter.join();
}

namespace {

// What the child's end says of the song.
song_check verdict_of(const platform::apart_result& r, song_check out) {
    if (!r.ran || r.finished) return out;
    std::string where;
    if (r.notes[0] > 0)
        where = " at position " + std::to_string(r.notes[1]) + ", row " + std::to_string(r.notes[2]);
    else
        where = " before its first tick";
    if (r.timed_out) {
        out.refusal = "the music library stops responding while playing it" + where;
    } else if (r.signal != 0) {
        const char* name = r.signal == SIGSEGV ? "a memory fault, SIGSEGV"
                           : r.signal == SIGBUS ? "a bus error, SIGBUS"
                           : r.signal == SIGFPE ? "an arithmetic fault, SIGFPE"
                           : r.signal == SIGABRT ? "an abort, SIGABRT"
                           : r.signal == SIGILL ? "an illegal instruction, SIGILL"
                                                : nullptr;
        out.refusal = "the music library crashes while playing it" + where + " (" +
                      (name ? std::string(name) : "signal " + std::to_string(r.signal)) + ")";
    } else {
        out.refusal = "the music library fails while playing it" + where + " (exit status " +
                      std::to_string(r.status) + ")";
    }
    return out;
}

}  // namespace

}  // namespace kit
