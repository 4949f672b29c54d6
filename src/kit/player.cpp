// Pulling audio out of libxmp one player tick at a time, with the play status and the
// sync commands announced as each tick's first sample goes out.
#include "kit/player.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace kit {

namespace {

// Guards the playing module and the tick being handed out. Held by render() (audio
// callback, timer thread or main thread) and by start/stop (main thread), never long.
std::mutex lock;
module* current = nullptr;
const int16_t* tick_samples = nullptr;   // libxmp's mix buffer for the current tick
size_t tick_frames = 0;
size_t tick_used = 0;

std::atomic<uint32_t> heard_position{0}, heard_pattern{0}, heard_row{0}, heard_sync{0};
std::atomic<sync_callback> on_sync{nullptr};

bool by_cell(const sync_event& a, const sync_event& b) {
    if (a.pattern != b.pattern) return a.pattern < b.pattern;
    return a.row < b.row;
}

// A tick of `m` starts being heard: publish where it is; on a row's first tick, run the
// sync commands of that row in channel order.
void announce(const module& m, const xmp_frame_info& fi) {
    const uint32_t position = static_cast<uint32_t>(fi.pos);
    const uint32_t row = static_cast<uint32_t>(fi.row);
    heard_position.store(position);
    heard_pattern.store(static_cast<uint32_t>(fi.pattern));
    heard_row.store(row);
    if (fi.frame != 0 || m.syncs.empty() || fi.pattern < 0 || fi.row < 0) return;
    const sync_event key{static_cast<uint16_t>(fi.pattern), static_cast<uint16_t>(fi.row), 0, 0};
    auto range = std::equal_range(m.syncs.begin(), m.syncs.end(), key, by_cell);
    for (auto it = range.first; it != range.second; ++it) {
        heard_sync.store(it->value);
        if (sync_callback cb = on_sync.load()) cb(it->value, position, row);
    }
}

}  // namespace

namespace player {

int start(module* m) {
    std::lock_guard<std::mutex> guard(lock);
    if (current) xmp_end_player(current->context);
    current = nullptr;
    tick_samples = nullptr;
    tick_frames = tick_used = 0;
    heard_position.store(0);
    heard_pattern.store(0);
    heard_row.store(0);
    heard_sync.store(0);
    if (xmp_start_player(m->context, sample_rate, 0) != 0) return err_device_start;
    current = m;
    return ok;
}

void stop() {
    std::lock_guard<std::mutex> guard(lock);
    if (current) xmp_end_player(current->context);
    current = nullptr;
    tick_samples = nullptr;
    tick_frames = tick_used = 0;
}

bool playing(const module* m) {
    std::lock_guard<std::mutex> guard(lock);
    return m != nullptr && current == m;
}

void render(int16_t* out, size_t frames) {
    std::lock_guard<std::mutex> guard(lock);
    while (frames > 0) {
        if (tick_used == tick_frames) {
            xmp_frame_info fi;
            if (!current || xmp_play_frame(current->context) != 0) break;
            xmp_get_frame_info(current->context, &fi);
            tick_samples = static_cast<const int16_t*>(fi.buffer);
            tick_frames = fi.buffer_size > 0 ? static_cast<size_t>(fi.buffer_size) / (output_channels * 2) : 0;
            tick_used = 0;
            announce(*current, fi);
            if (tick_frames == 0) continue;
        }
        const size_t n = std::min(frames, tick_frames - tick_used);
        std::memcpy(out, tick_samples + tick_used * output_channels, n * output_channels * sizeof(int16_t));
        out += n * output_channels;
        tick_used += n;
        frames -= n;
    }
    if (frames > 0) std::memset(out, 0, frames * output_channels * sizeof(int16_t));
}

play_status status() {
    return play_status{heard_position.load(), heard_pattern.load(), heard_row.load(), heard_sync.load()};
}

void set_sync_callback(sync_callback callback) { on_sync.store(callback); }

}  // namespace player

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
