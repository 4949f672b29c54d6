// Walking a song's ticks through the library without a sound device, mixed as the kit's
// player mixes them (16-bit stereo at 44100 Hz, the library's own interpolation): the
// cheaper mono mixers would do for the tick lengths, but the library's mono paths fall
// over on some damaged modules that its stereo path plays.
#include "kit/song_walk.h"

#include <algorithm>

#include <xmp.h>

#include "kit/kit.h"
#include "kit/player.h"

namespace kit {

namespace {

bool by_cell(const sync_event& a, const sync_event& b) {
    if (a.pattern != b.pattern) return a.pattern < b.pattern;
    return a.row < b.row;
}

void outline_of(const module& m, song_outline& out) {
    xmp_module_info info{};
    xmp_get_module_info(m.context, &info);
    const xmp_module* mod = info.mod;
    out = song_outline{};
    out.orders = mod->len;
    out.restart = mod->rst;
    out.patterns = mod->pat;
    out.channels = mod->chn;
    out.speed = mod->spd;
    out.bpm = mod->bpm;
    for (int i = 0; i < mod->len; ++i) out.order_patterns.push_back(mod->xxo[i]);
    for (int p = 0; p < mod->pat; ++p) out.pattern_rows.push_back(mod->xxp[p] ? mod->xxp[p]->rows : 0);
    out.syncs = m.syncs;
}

}  // namespace

int walk_song(std::span<const uint8_t> data, song_outline& outline,
              const std::function<bool(const walked_tick&)>& each, bool muted) {
    outline = song_outline{};
    module m;
    if (const int error = load_module_bytes(data, m); error != ok) return error;
    outline_of(m, outline);
    if (start_module(m, muted) != 0) return err_out_of_memory;
    constexpr int frame_bytes = output_channels * static_cast<int>(sizeof(int16_t));
    const std::vector<sync_event>& syncs = m.syncs;   // in file order: by pattern, then row
    xmp_frame_info fi{};
    int silent = 0;
    for (;;) {
        if (!play_tick(m, fi)) break;
        // Where the player takes the song to have stopped, so does the walk.
        silent = fi.buffer_size > 0 ? 0 : silent + 1;
        if (silent > silent_ticks_limit) break;
        walked_tick t{fi.pos, fi.pattern, fi.row, fi.frame, static_cast<uint32_t>(std::max(0, fi.buffer_size) / frame_bytes),
                      fi.loop_count, {}};
        if (fi.frame == 0 && fi.pattern >= 0 && fi.row >= 0) {
            const sync_event key{static_cast<uint16_t>(fi.pattern), static_cast<uint16_t>(fi.row), 0, 0};
            const auto range = std::equal_range(syncs.begin(), syncs.end(), key, by_cell);
            t.syncs = std::span<const sync_event>(syncs.data() + (range.first - syncs.begin()),
                                                 static_cast<size_t>(range.second - range.first));
        }
        if (!each(t)) break;
    }
    xmp_end_player(m.context);
    return ok;
}

}  // namespace kit
