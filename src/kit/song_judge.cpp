// The song tried in a child process before anything plays it.
#include <algorithm>
#include <csignal>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/song_check.h"
#include "kit/song_walk.h"
#include "platform/apart.h"

namespace kit {

namespace {

song_check try_song(std::span<const uint8_t> bytes, double seconds, bool muted, song_check out);

// The songs tried so far in this process, with their answers (or the answer to come).
struct trial {
    std::vector<uint8_t> bytes;
    double seconds = 0;
    bool muted = false;
    std::shared_future<song_check> verdict;
};
std::mutex trials_lock;
std::vector<std::shared_ptr<trial>> trials;
// A program tries one song or two; a tool going through many keeps the last few.
constexpr size_t trials_kept = 4;

}  // namespace

song_check judge_song(std::span<const uint8_t> bytes, double seconds, bool muted) {
    song_check out = check_song(bytes);
    if (!out.is_xm || !out.refusal.empty()) return out;
    std::shared_future<song_check> known;
    std::promise<song_check> answer;
    {
        std::lock_guard<std::mutex> hold(trials_lock);
        for (const auto& t : trials)
            if (t->seconds == seconds && t->muted == muted && std::equal(t->bytes.begin(), t->bytes.end(), bytes.begin(), bytes.end()))
                known = t->verdict;
        if (!known.valid()) {
            auto t = std::make_shared<trial>();
            t->bytes.assign(bytes.begin(), bytes.end());
            t->seconds = seconds;
            t->muted = muted;
            t->verdict = answer.get_future().share();
            if (trials.size() == trials_kept) trials.erase(trials.begin());
            trials.push_back(std::move(t));
        }
    }
    if (known.valid()) return known.get();
    out = try_song(bytes, seconds, muted, out);
    answer.set_value(out);
    return out;
}

namespace {

// The song played in a child process.
song_check try_song(std::span<const uint8_t> bytes, double seconds, bool muted, song_check out) {
    // Notes of the child: 0 ticks walked, 1 position, 2 row, 3 how the walk ended (1: its
    // end was reached, 2: the module did not load).
    const int64_t longest_frames = static_cast<int64_t>(std::max(0.0, seconds) * sample_rate);
    const platform::apart_result r = platform::run_apart(
        [bytes, longest_frames, muted](platform::apart_notes notes) {
            song_outline outline;
            int64_t frames = 0;
            const int error = walk_song(bytes, outline, [&](const walked_tick& t) {
                notes[0] = notes[0] + 1;
                notes[1] = t.position;
                notes[2] = t.row;
                frames += t.frames;
                return t.loops < 1 && frames < longest_frames;
            }, muted);
            notes[3] = error == ok ? 1 : 2;
        },
        60);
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
