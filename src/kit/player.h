// The kit's player: the module being heard, the play status and the sync commands.
//
// Whoever pulls audio out of the player (the audio output's pull callback, the silent
// timer) calls render(); the status changes, and the sync callback runs, when the
// first sample of a player tick leaves render(), so both follow what is heard rather than
// what the library has mixed. The status fields are atomics, read from any thread.
//
// Two ways of getting ticks out of the library: direct, where render() mixes each tick when
// it needs it (for output pulled in real time), and read-ahead, where a thread of the
// player's own mixes tick after tick into a small ring and render() only copies them out
// (for the WAV-file clock, whose caller should not spend its time mixing). Both give the
// same samples, status values and sync callbacks, on render()'s thread, in the same order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <xmp.h>

#include "kit/kit.h"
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
};

struct tick_view;
class ahead_source;

// Plays one module at a time. The status is published for any thread; render(), start(),
// stop() and playing() may be called from different threads (they take the player's lock).
class player {
public:
    player();
    ~player();   // stops whatever plays
    player(const player&) = delete;
    player& operator=(const player&) = delete;

    // Starts `m` from its first position with the status cleared, mixing ahead on a thread
    // of its own when `read_ahead` is set. Whatever played before is stopped first, as by
    // stop(). Returns an error number.
    int start(module* m, bool read_ahead = false);
    // Stops whatever plays; render() gives silence from then on. The status keeps its
    // values. A read-ahead thread has been ended and joined when this returns.
    void stop();
    // True while `m` is the module being played.
    bool playing(const module* m);
    // Fills `frames` frames of 16-bit stereo at 44100 Hz. When reading ahead, waits while
    // the mixing thread is behind.
    void render(int16_t* out, size_t frames);

    play_status status() const;
    void set_sync_callback(sync_callback callback);

private:
    void announce(const tick_view& t);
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

    std::atomic<uint32_t> heard_position_{0}, heard_pattern_{0}, heard_row_{0}, heard_sync_{0};
    std::atomic<sync_callback> on_sync_{nullptr};
};

// Takes the W commands out of the loaded module so that the library does not play them
// (it reads them as arpeggios). Only the effect-column slot the command came from is cleared.
void neutralise_syncs(xmp_context context, const std::vector<sync_event>& syncs);

}  // namespace kit
