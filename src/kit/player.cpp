// Pulling audio out of libxmp one player tick at a time, with the play status and the
// sync commands announced as each tick's first sample is heard. Ticks come either straight
// from the library (direct) or from a ring that a producer thread keeps filled ahead of
// the reader (read-ahead); everything after the tick is fetched is the same for both.
#include "kit/player.h"
#include "kit/song_check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "spin_wait.h"
#include "word_wait.h"

namespace kit {

// Where a tick is in the song and what it sounds like: the parts of libxmp's frame info
// that the player uses.
struct tick_view {
    int pos = 0, pattern = 0, row = 0, frame = 0;
    const int16_t* samples = nullptr;
    size_t frames = 0;
};

namespace {

size_t frames_in(const xmp_frame_info& fi) {
    return fi.buffer_size > 0 ? static_cast<size_t>(fi.buffer_size) / (output_channels * sizeof(int16_t)) : 0;
}

tick_view view_of(const xmp_frame_info& fi) {
    return tick_view{fi.pos, fi.pattern, fi.row, fi.frame, static_cast<const int16_t*>(fi.buffer), frames_in(fi)};
}

}  // namespace

// The read-ahead source: one producer thread mixes ticks of a playing context into a ring,
// one reader (render(), under the player's lock) takes them out in order.
//
// `made` counts ticks published, `taken` ticks handed back; both only grow (wrapping), and
// made - taken is how many slots are filled. A slot is written only by the producer while
// it is free and read only by the reader while it is filled, so the counters' release and
// acquire are all the ordering needed. The producer sleeps when the ring is full until half
// of it is free again, so it wakes once per half ring rather than once per tick; the
// reader spins briefly, then sleeps (spin_wait), when it finds the ring empty, which
// happens only right after a start. After the library reports the end of the song the
// producer puts an end marker in the ring and finishes; the reader keeps finding that
// marker.
class ahead_source {
public:
    static constexpr uint32_t ring_ticks = 32;

    bool running() const { return thread_.joinable(); }

    // Starts mixing `m`, which must have been started and is left to this source until
    // halt().
    void run(module* m) {
        if (!ring_) {
            ring_ = std::make_unique<std::array<slot, ring_ticks>>();
            // The largest tick the library can mix, so that no slot ever grows while playing.
            for (slot& s : *ring_) s.samples.reserve(XMP_MAX_FRAMESIZE);
        }
        module_ = m;
        made_.store(0);
        taken_.store(0);
        quit_.store(false);
        holding_ = false;
        thread_ = std::thread([this] { produce(); });
    }

    // Ends the producer and waits for it. The module is the caller's again afterwards.
    void halt() {
        if (!thread_.joinable()) return;
        quit_.store(true);
        // Hand every slot back, so that a producer asleep on a full ring wakes up.
        taken_.store(made_.load());
        word_wait::wake_all(taken_);
        thread_.join();
        holding_ = false;
    }

    // The next tick, after handing back the one taken before; false at the end of the
    // song. Waits while the producer is behind.
    bool next(tick_view& out) {
        uint32_t t = taken_.load(std::memory_order_relaxed);
        if (holding_) {
            taken_.store(++t, std::memory_order_release);
            holding_ = false;
            if (made_.load(std::memory_order_acquire) - t <= ring_ticks / 2) word_wait::wake_one(taken_);
        }
        spin_wait::until(made_, [t](uint32_t m) { return m != t; });
        const slot& s = (*ring_)[t % ring_ticks];
        if (s.end) return false;
        holding_ = true;
        out = tick_view{s.pos, s.pattern, s.row, s.frame, s.samples.data(), s.samples.size() / output_channels};
        return true;
    }

private:
    struct slot {
        int pos = 0, pattern = 0, row = 0, frame = 0;
        bool end = false;
        std::vector<int16_t> samples;
    };

    void produce() {
        uint32_t m = made_.load(std::memory_order_relaxed);
        for (;;) {
            if (quit_.load(std::memory_order_acquire)) return;
            uint32_t t = taken_.load(std::memory_order_acquire);
            if (m - t == ring_ticks) {
                while (m - t > ring_ticks / 2 && !quit_.load(std::memory_order_acquire)) {
                    word_wait::wait(taken_, t);
                    t = taken_.load(std::memory_order_acquire);
                }
                continue;
            }
            slot& s = (*ring_)[m % ring_ticks];
            s.end = !play_tick(*module_, fi_);
            if (!s.end) {
                const xmp_frame_info& fi = fi_;
                s.pos = fi.pos;
                s.pattern = fi.pattern;
                s.row = fi.row;
                s.frame = fi.frame;
                const auto* from = static_cast<const int16_t*>(fi.buffer);
                s.samples.assign(from, from + frames_in(fi) * output_channels);
            }
            made_.store(++m, std::memory_order_release);
            word_wait::wake_one(made_);
            if (s.end) return;
        }
    }

    std::unique_ptr<std::array<slot, ring_ticks>> ring_;
    module* module_ = nullptr;
    xmp_frame_info fi_{};   // the producer's
    alignas(64) std::atomic<uint32_t> made_{0};
    alignas(64) std::atomic<uint32_t> taken_{0};
    std::atomic<bool> quit_{false};
    bool holding_ = false;   // the reader has the slot at `taken` out
    std::thread thread_;
};

namespace {

bool by_cell(const sync_event& a, const sync_event& b) {
    if (a.pattern != b.pattern) return a.pattern < b.pattern;
    return a.row < b.row;
}

int64_t steady_nanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int64_t all_frames = std::numeric_limits<int64_t>::max();

}  // namespace

player::player() : ahead_(std::make_unique<ahead_source>()), now_(steady_nanoseconds) {}

player::~player() { stop(); }

// A tick of the playing module starts being heard: publish where it is; on a row's first
// tick, run the sync commands of that row in channel order.
void player::announce(const pending_tick& fi) {
    const module& m = *current_;
    const uint32_t position = static_cast<uint32_t>(fi.pos);
    const uint32_t row = static_cast<uint32_t>(fi.row);
    heard_position_.store(position);
    heard_pattern_.store(static_cast<uint32_t>(fi.pattern));
    heard_row_.store(row);
    if (fi.frame != 0 || m.syncs.empty() || fi.pattern < 0 || fi.row < 0) return;
    const sync_event key{static_cast<uint16_t>(fi.pattern), static_cast<uint16_t>(fi.row), 0, 0};
    auto range = std::equal_range(m.syncs.begin(), m.syncs.end(), key, by_cell);
    for (auto it = range.first; it != range.second; ++it) {
        heard_sync_.store(it->value);
        if (sync_callback cb = on_sync_.load()) cb(it->value, position, row);
    }
}

// A tick leaves render(); it is announced when the frame holding its first sample plays.
// Should the ring be full (an output holding more than it ever does), the oldest is
// announced early rather than lost.
void player::hand_out(const tick_view& t, int64_t first_frame) {
    if (pending_count_ == pending_capacity) {
        announce(pending_[pending_first_]);
        pending_first_ = (pending_first_ + 1) % pending_capacity;
        --pending_count_;
    }
    pending_[(pending_first_ + pending_count_) % pending_capacity] =
        pending_tick{first_frame, t.pos, t.pattern, t.row, t.frame};
    ++pending_count_;
}

// Announces, in order, the ticks whose first sample is at or before `frame`.
void player::announce_through(int64_t frame) {
    while (pending_count_ > 0 && pending_[pending_first_].first_frame <= frame) {
        const pending_tick t = pending_[pending_first_];
        pending_first_ = (pending_first_ + 1) % pending_capacity;
        --pending_count_;
        announce(t);
    }
}

// The playing module's next tick, from the ring or straight from the library; false at
// the end of the song.
bool player::next_tick(tick_view& out) {
    if (ahead_->running()) return ahead_->next(out);
    xmp_frame_info fi;
    if (!play_tick(*current_, fi)) return false;
    out = view_of(fi);
    return true;
}

// Ends what plays; the lock is held. The ticks handed out and not yet heard are announced
// now, so that the status ends where the music did and no sync is lost.
void player::end_playing() {
    if (current_) announce_through(all_frames);
    pending_first_ = pending_count_ = 0;
    handed_out_ = 0;
    clock_fixed_ = false;
    ahead_->halt();
    if (current_) xmp_end_player(current_->context);
    current_ = nullptr;
    tick_samples_ = nullptr;
    tick_frames_ = tick_used_ = 0;
    silent_ticks_ = 0;
}

int player::start(module* m, bool read_ahead, bool muted) {
    std::lock_guard<std::mutex> guard(lock_);
    end_playing();
    heard_position_.store(0);
    heard_pattern_.store(0);
    heard_row_.store(0);
    heard_sync_.store(0);
    if (start_module(*m, muted) != 0) return err_device_start;
    current_ = m;
    if (read_ahead) ahead_->run(m);
    return ok;
}

void player::stop() {
    std::lock_guard<std::mutex> guard(lock_);
    end_playing();
}

bool player::playing(const module* m) {
    std::lock_guard<std::mutex> guard(lock_);
    return m != nullptr && current_ == m;
}

void player::render(int16_t* out, size_t frames, size_t queued) {
    std::lock_guard<std::mutex> guard(lock_);
    // The output plays the frame `queued` before the first one written now.
    const int64_t first = handed_out_;
    const int64_t playing = first - static_cast<int64_t>(queued);
    announce_through(playing);
    clock_fixed_ = true;
    clock_frame_ = playing;
    clock_reach_ = playing + static_cast<int64_t>(frames);
    clock_time_ = now_();
    handed_out_ += static_cast<int64_t>(frames);
    size_t written = 0;
    while (frames > 0) {
        if (tick_used_ == tick_frames_) {
            tick_view t;
            if (!current_ || silent_ticks_ > silent_ticks_limit || !next_tick(t)) break;
            tick_samples_ = t.samples;
            tick_frames_ = t.frames;
            tick_used_ = 0;
            hand_out(t, first + static_cast<int64_t>(written));
            announce_through(playing);
            if (tick_frames_ == 0) {
                ++silent_ticks_;
                continue;
            }
            silent_ticks_ = 0;
        }
        const size_t n = std::min(frames, tick_frames_ - tick_used_);
        std::memcpy(out, tick_samples_ + tick_used_ * output_channels, n * output_channels * sizeof(int16_t));
        out += n * output_channels;
        tick_used_ += n;
        frames -= n;
        written += n;
    }
    if (frames > 0) std::memset(out, 0, frames * output_channels * sizeof(int16_t));
}

void player::heard(size_t queued) {
    std::lock_guard<std::mutex> guard(lock_);
    announce_through(handed_out_ - static_cast<int64_t>(queued) - 1);
}

void player::catch_up() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!clock_fixed_) return;
    const int64_t elapsed = std::max<int64_t>(0, now_() - clock_time_);
    // Nanoseconds to frames without overflow for any wait shorter than a few days.
    const int64_t moved = elapsed / 1000 * sample_rate / 1000000;
    announce_through(std::min(clock_frame_ + moved, clock_reach_));
}

void player::set_clock(clock_function now) {
    std::lock_guard<std::mutex> guard(lock_);
    now_ = now ? now : steady_nanoseconds;
}

play_status player::status() const {
    return play_status{heard_position_.load(), heard_pattern_.load(), heard_row_.load(), heard_sync_.load()};
}

void player::set_sync_callback(sync_callback callback) { on_sync_.store(callback); }

int load_module_bytes(std::span<const uint8_t> bytes, module& m) {
    if (m.context) xmp_free_context(m.context);
    m.context = xmp_create_context();
    if (!m.context) return err_out_of_memory;
    // Only an XM module reaches the library (its loaders of other formats never see the
    // bytes), and none the kit's own check refuses (song_check.h). Once loaded, the song's
    // L cells are guarded (envelope_guard.h): start_module() and play_tick() are the only
    // ways the kit starts and plays it.
    const song_check check = check_song(bytes);
    if (!check.is_xm || !check.refusal.empty() ||
        xmp_load_module_from_memory(m.context, bytes.data(), static_cast<long>(bytes.size())) != 0)
        return err_bad_module;
    xmp_module_info info{};
    xmp_get_module_info(m.context, &info);
    if (!info.mod || info.mod->len <= 0) return err_no_positions;
    m.syncs = scan_syncs(bytes.data(), bytes.size());
    neutralise_syncs(m.context, m.syncs);
    m.envelope.find(m.context);
    return ok;
}

int start_module(module& m, bool muted) {
    m.envelope.restart();
    m.ticks_played = 0;
    const int error = xmp_start_player(m.context, sample_rate, 0);
    // The start clears the mutes: set after it. A muted channel's voices get volume 0,
    // which the mixer skips, while their notes, envelopes and sample positions go on.
    if (error == 0 && muted)
        for (int channel = 0; channel < XMP_MAX_CHANNELS; ++channel) xmp_channel_mute(m.context, channel, 1);
    return error;
}

bool play_tick(module& m, xmp_frame_info& info) {
    if (m.trial && !trial_reaches(*m.trial, m.ticks_played + 1 + trial_lead_ticks)) {
        m.refused.store(true);
        return false;
    }
    m.envelope.before_tick();
    if (xmp_play_frame(m.context) != 0) return false;
    xmp_get_frame_info(m.context, &info);
    m.envelope.after_tick(info);
    ++m.ticks_played;
    return true;
}

void neutralise_syncs(xmp_context context, const std::vector<sync_event>& syncs) {
    xmp_module_info info;
    std::memset(&info, 0, sizeof info);
    xmp_get_module_info(context, &info);
    const xmp_module* mod = info.mod;
    if (!mod) return;
    for (const sync_event& s : syncs) {
        if (s.pattern >= mod->pat || s.channel >= mod->chn) continue;
        const xmp_pattern* pattern = mod->xxp[s.pattern];
        if (!pattern) continue;
        const int track_number = pattern->index[s.channel];
        if (track_number < 0 || track_number >= mod->trk || !mod->xxt[track_number]) continue;
        xmp_track* track = mod->xxt[track_number];
        if (s.row >= track->rows) continue;
        xmp_event& e = track->event[s.row];
        // The loader turns W into effect 0 with the parameter kept; a loader that kept the
        // effect number would leave 0x20. Anything else in that slot is not ours to touch.
        if ((e.fxt == 0 || e.fxt == sync_effect) && e.fxp == s.value) e.fxt = e.fxp = 0;
    }
}

}  // namespace kit
