// The kit's player: the module being heard, the play status and the sync commands.
//
// Whoever pulls audio out of the player (the audio output's pull callback, the silent
// timer) calls render(), saying how much audio the output holds ahead of what it pulls.
// The status changes, and the sync callback runs, when the first sample of a player tick
// is heard: render() stamps each tick with its place in the frames handed out, and the
// tick is announced once the output has played up to it. The output's progress reaches
// the player three ways: at each render() (what the output still holds then), through
// heard() (a stepped output after a step, or a caller that plays everything at once) and
// through catch_up() (a real-time output between pulls, on a clock that runs on at the
// sample rate from the last pull). The status fields are atomics, read from any thread.
//
// Two ways of getting ticks out of the library: direct, where render() mixes each tick when
// it needs it (for output pulled in real time), and read-ahead, where a thread of the
// player's own mixes tick after tick into a small ring and render() only copies them out
// (for the WAV-file clock, whose caller should not spend its time mixing). Both give the
// same samples, status values and sync callbacks, on render()'s thread, in the same order.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include <xmp.h>

#include "kit/envelope_guard.h"
#include "kit/kit.h"
#include "kit/song_check.h"
#include "kit/sync_scan.h"

namespace kit {

struct module {
    module() = default;
    module(const module&) = delete;
    module& operator=(const module&) = delete;
    ~module() {
        if (context) xmp_free_context(context);   // also ends playback and releases the song
    }

    xmp_context context = nullptr;
    std::vector<sync_event> syncs;   // sorted by pattern, row, channel
    envelope_guard envelope;
    // A song played while its trial runs (follow_trial): play_tick() waits for the trial to
    // be far enough ahead, and ends the song instead where the trial has refused it.
    std::shared_ptr<song_trial> trial;
    int64_t ticks_played = 0;        // since start_module()
    std::atomic<bool> refused{false};
};

// How far ahead of a song played behind its trial the trial must be, in ticks, before a
// tick is played (about ten seconds of song): a fault of the library that shows only some
// ticks after what caused it is still met in the child first.
constexpr int64_t trial_lead_ticks = 512;

// Starts the library's player on `m` from its first position at the kit's rate, with every
// channel muted when `muted` (the same ticks, next to nothing mixed). Returns 0 or the
// library's error.
int start_module(module& m, bool muted = false);
// Mixes the next tick of `m`, started by start_module(), and fills `info` with it. False at
// the end of the song, and where the song's trial has refused it (`info` is then left as
// it was).
bool play_tick(module& m, xmp_frame_info& info);

struct tick_view;
class ahead_source;

// A damaged module can leave the library at a tempo of 0, whose ticks hold no sound and take
// no time: after this many of them in a row the song counts as stopped, as at its end, so
// that nothing waits for ever on a song that no longer moves.
constexpr int silent_ticks_limit = 4096;

// Plays one module at a time. The status is published for any thread; render(), start(),
// stop() and playing() may be called from different threads (they take the player's lock).
class player {
public:
    player();
    ~player();   // stops whatever plays
    player(const player&) = delete;
    player& operator=(const player&) = delete;

    // Starts `m` from its first position with the status cleared, mixing ahead on a thread
    // of its own when `read_ahead` is set, with every channel muted when `muted` is (the
    // same ticks, positions and syncs; silence, and next to nothing to mix). Whatever played
    // before is stopped first, as by stop(). Returns an error number.
    int start(module* m, bool read_ahead = false, bool muted = false);
    // Stops whatever plays; render() gives silence from then on. The status keeps its
    // values. A read-ahead thread has been ended and joined when this returns.
    void stop();
    // True while `m` is the module being played.
    bool playing(const module* m);
    // Fills `frames` frames of 16-bit stereo at 44100 Hz, to be heard after the `queued`
    // frames the output holds now (the first frame written is heard `queued` frames from
    // now). Announces the ticks heard by now. When reading ahead, waits while the mixing
    // thread is behind.
    void render(int16_t* out, size_t frames, size_t queued);
    // Everything handed out but the last `queued` frames has been played: the ticks that
    // start in it are announced.
    void heard(size_t queued);
    // Announces the ticks heard by now on the real-time clock: from what render() last
    // found playing, the output moves on at the sample rate, at most as far as that call
    // handed out (the next call takes over from there).
    void catch_up();
    // The clock catch_up() reads, in nanoseconds; the steady clock unless replaced (tests).
    using clock_function = int64_t (*)();
    void set_clock(clock_function now);

    play_status status() const;
    void set_sync_callback(sync_callback callback);

private:
    // A tick handed out and not heard yet: the frame (counted from the start) holding its
    // first sample, and where it is in the song.
    struct pending_tick {
        int64_t first_frame;
        int pos, pattern, row, frame;
    };
    static constexpr size_t pending_capacity = 256;

    void announce(const pending_tick& t);
    void hand_out(const tick_view& t, int64_t first_frame);
    void announce_through(int64_t frame);
    bool next_tick(tick_view& out);
    void end_playing();

    std::unique_ptr<ahead_source> ahead_;
    // Guards the playing module and the tick being handed out. Held by render() (audio
    // callback, timer thread or main thread) and by start/stop (main thread), never long.
    // The read-ahead producer never takes it: start and stop end the producer (while
    // holding it) before they touch the library's context, and render() waits for the
    // producer only while the producer is running, which needs nothing from the lock.
    std::mutex lock_;
    module* current_ = nullptr;
    const int16_t* tick_samples_ = nullptr;   // the current tick's samples (libxmp's or a ring slot)
    size_t tick_frames_ = 0;
    size_t tick_used_ = 0;
    int silent_ticks_ = 0;            // ticks without sound in a row

    // Ticks handed out, oldest first, in a ring (no allocation on the audio thread).
    std::array<pending_tick, pending_capacity> pending_{};
    size_t pending_first_ = 0, pending_count_ = 0;
    int64_t handed_out_ = 0;          // frames render() has written since start()
    // The real-time clock's last fix: the frame playing at clock_time_, and how far the
    // output can go from there before it pulls again.
    bool clock_fixed_ = false;
    int64_t clock_frame_ = 0, clock_reach_ = 0, clock_time_ = 0;
    clock_function now_;

    std::atomic<uint32_t> heard_position_{0}, heard_pattern_{0}, heard_row_{0}, heard_sync_{0};
    std::atomic<sync_callback> on_sync_{nullptr};
};

// Loads a module's file bytes into `m`: a fresh library context holding the song, with its
// sync commands found and taken out. Returns an error number: err_out_of_memory,
// err_bad_module for bytes the library does not read, err_no_positions for an empty order
// list (the song would stand still at position 0 for ever, before anything is heard).
int load_module_bytes(std::span<const uint8_t> bytes, module& m);

// Takes the W commands out of the loaded module so that the library does not play them
// (it reads them as arpeggios). Only the effect-column slot the command came from is cleared.
void neutralise_syncs(xmp_context context, const std::vector<sync_event>& syncs);

}  // namespace kit
