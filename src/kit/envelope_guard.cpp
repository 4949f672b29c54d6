#include "kit/envelope_guard.h"

#include <algorithm>

namespace kit {

namespace {

// The library's numbers for the effects that matter here.
constexpr uint8_t effect_envelope_position = 0x15;   // XM's L
constexpr uint8_t effect_tone_portamento = 0x03;
constexpr uint8_t effect_tone_portamento_slide = 0x05;
constexpr uint8_t effect_period_portamento = 0x7a;
constexpr int most_channels = 64;
// The frame info gives a channel's instrument in a byte: no instrument (-1) reads as 255.
constexpr int no_instrument = 0xFF;

bool is_tone_portamento(uint8_t effect) {
    return effect == effect_tone_portamento || effect == effect_tone_portamento_slide ||
           effect == effect_period_portamento;
}

}  // namespace

void envelope_guard::find(xmp_context context) {
    cells_.clear();
    with_instrument_ = 0;
    shown_for_ = ~uint64_t{0};
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    const xmp_module* mod = info.mod;
    if (!mod) return;
    instruments_ = mod->ins;
    channels_ = std::min(mod->chn, most_channels);
    for (int p = 0; p < mod->pat; ++p) {
        const xmp_pattern* pattern = mod->xxp[p];
        if (!pattern) continue;
        for (int c = 0; c < channels_; ++c) {
            const int t = pattern->index[c];
            if (t < 0 || t >= mod->trk || !mod->xxt[t]) continue;
            xmp_track* track = mod->xxt[t];
            for (int r = 0; r < track->rows; ++r) {
                xmp_event& e = track->event[r];
                const bool first = e.fxt == effect_envelope_position, second = e.f2t == effect_envelope_position;
                if (!first && !second) continue;
                const int own = e.ins - 1;
                const bool own_instrument = own >= 0 && own < mod->ins && mod->xxi[own].nsm > 0 &&
                                            !is_tone_portamento(e.fxt) && !is_tone_portamento(e.f2t);
                if (own_instrument) continue;
                const uint64_t channel = uint64_t{1} << c;
                auto same = std::find_if(cells_.begin(), cells_.end(), [&](const cell& k) { return k.event == &e; });
                if (same != cells_.end()) {
                    same->channels |= channel;
                    continue;
                }
                // Both slots holding L is not something a loader makes; the first one found is
                // the one guarded, and the other is left as the library would play it with
                // an instrument.
                cells_.push_back(cell{&e, !first, first ? e.fxp : e.f2p, channel});
            }
        }
    }
}

void envelope_guard::before_tick() {
    if (!cells_.empty() && with_instrument_ != shown_for_) show(with_instrument_);
}

void envelope_guard::after_tick(const xmp_frame_info& info) {
    if (cells_.empty()) return;
    uint64_t with_instrument = 0;
    for (int c = 0; c < channels_; ++c) {
        const int instrument = info.channel_info[c].instrument;
        if (instrument != no_instrument && instrument < instruments_) with_instrument |= uint64_t{1} << c;
    }
    with_instrument_ = with_instrument;
}

void envelope_guard::show(uint64_t with_instrument) {
    for (cell& k : cells_) {
        const bool shown = (k.channels & ~with_instrument) == 0;
        // Effect 0 with parameter 0 does nothing (with a parameter it would be an arpeggio).
        uint8_t& effect = k.second_slot ? k.event->f2t : k.event->fxt;
        uint8_t& parameter = k.second_slot ? k.event->f2p : k.event->fxp;
        effect = shown ? effect_envelope_position : 0;
        parameter = shown ? k.parameter : 0;
    }
    shown_for_ = with_instrument;
}

}  // namespace kit
