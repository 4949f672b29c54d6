// Synthesis of the song's instruments. Everything is computed in double precision with a
// fixed-seed noise generator and turned into 16-bit samples by rounding, so the same
// build always makes the same bytes.
#include "song_synth.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace song {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double middle_c = 261.6255653005986;  // the pitch note C-4 must sound at
constexpr double drum_rate = 44100.0;           // drums are made at this rate and played at C-4

// The module's own noise: a 32-bit linear congruential generator with a fixed seed.
class noise {
public:
    explicit noise(uint32_t seed) : state_(seed) {}
    double next() {  // -1 .. 1
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t state_;
};

// One-pole filters, enough to shape noise.
struct lowpass {
    double a, y = 0;
    lowpass(double cutoff, double rate) : a(1.0 - std::exp(-2.0 * pi * cutoff / rate)) {}
    double operator()(double x) { return y += a * (x - y); }
};
struct highpass {
    lowpass low;
    highpass(double cutoff, double rate) : low(cutoff, rate) {}
    double operator()(double x) { return x - low(x); }
};

// Sets the sample's relative note and finetune so that C-4 plays it at `rate` samples a second.
void tune(xm::sample& s, double rate) {
    const double semitones = 12.0 * std::log2(rate / 8363.0);
    const long whole = std::lround(semitones);
    const long fine = std::lround((semitones - static_cast<double>(whole)) * 128.0);
    s.relative_note = static_cast<int8_t>(whole);
    s.finetune = static_cast<int8_t>(std::clamp(fine, -128L, 127L));
}

// Scales the wave to the given peak and rounds it to 16 bits.
std::vector<int16_t> to_pcm(const std::vector<double>& wave, double peak) {
    double top = 0;
    for (double v : wave) top = std::max(top, std::fabs(v));
    const double scale = top > 0 ? peak * 32767.0 / top : 0.0;
    std::vector<int16_t> out(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(std::lround(wave[i] * scale), -32767L, 32767L));
    return out;
}

xm::sample one_shot(const char* name, const std::vector<double>& wave, double rate, uint8_t volume,
                    uint8_t panning = 128) {
    xm::sample s;
    s.name = name;
    s.data = to_pcm(wave, 0.95);
    s.volume = volume;
    s.panning = panning;
    tune(s, rate);
    return s;
}

// A tonal sample from a harmonic series: `attack_cycles` cycles of `period` samples in
// which harmonic k has amplitude amp(k, x), x going from 0 to 1, and then one cycle at
// x = 1 that loops. Each cycle starts at phase 0, so the loop joins without a click.
xm::sample harmonic(const char* name, int period, int attack_cycles, int harmonics,
                    const std::function<double(int, double)>& amp, uint8_t volume, uint8_t panning = 128) {
    const int length = (attack_cycles + 1) * period;
    std::vector<double> wave(static_cast<size_t>(length));
    std::vector<double> a(static_cast<size_t>(harmonics + 1));
    const double attack = static_cast<double>(attack_cycles) * period;
    for (int i = 0; i < length; ++i) {
        const double x = attack > 0 ? std::min(1.0, i / attack) : 1.0;
        const double phase = 2.0 * pi * (i % period) / period;
        double v = 0;
        for (int k = 1; k <= harmonics; ++k) v += amp(k, x) * std::sin(k * phase);
        wave[static_cast<size_t>(i)] = v;
    }
    xm::sample s;
    s.name = name;
    s.data = to_pcm(wave, 0.95);
    s.loop_start = static_cast<uint32_t>(attack_cycles * period);
    s.loop_length = static_cast<uint32_t>(period);
    s.volume = volume;
    s.panning = panning;
    tune(s, middle_c * period);
    return s;
}

xm::instrument make(const char* name, xm::sample s, std::vector<xm::envelope_point> envelope = {},
                    int sustain = -1, uint16_t fadeout = 0) {
    xm::instrument in;
    in.name = name;
    in.samples.push_back(std::move(s));
    in.volume_envelope = std::move(envelope);
    in.sustain_point = sustain;
    in.fadeout = fadeout;
    return in;
}

// Soft saturation that keeps small values as they are.
double saturate(double x, double drive) { return std::tanh(x * drive) / std::tanh(drive); }

// Short fade at the end of a one-shot so it stops without a click.
void fade_tail(std::vector<double>& wave, double rate) {
    const size_t n = std::min(wave.size(), static_cast<size_t>(rate * 0.01));
    for (size_t i = 0; i < n; ++i) wave[wave.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(n);
}

xm::instrument make_kick() {
    const double r = drum_rate;
    std::vector<double> w(static_cast<size_t>(r * 0.42));
    noise click(7);
    double phase = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / r;
        const double f = 46.0 + 120.0 * std::exp(-t / 0.028) + 300.0 * std::exp(-t / 0.004);
        phase += 2.0 * pi * f / r;
        const double body = std::sin(phase) * std::exp(-t / 0.19);
        const double tick = click.next() * std::exp(-t / 0.0015) * 0.3;
        w[i] = saturate(body + tick, 1.6);
    }
    fade_tail(w, r);
    return make("kick", one_shot("kick", w, r, 64));
}

xm::instrument make_snare() {
    const double r = drum_rate;
    std::vector<double> w(static_cast<size_t>(r * 0.32));
    noise n(11);
    highpass hp(900.0, r);
    lowpass lp(9000.0, r);
    double phase = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / r;
        phase += 2.0 * pi * (178.0 + 60.0 * std::exp(-t / 0.01)) / r;
        const double tone = std::sin(phase) * std::exp(-t / 0.045) * 0.75;
        const double hiss = lp(hp(n.next())) * (std::exp(-t / 0.085) * 0.9 + std::exp(-t / 0.012) * 0.4);
        w[i] = saturate(tone + hiss, 1.3);
    }
    fade_tail(w, r);
    return make("snare", one_shot("snare", w, r, 56));
}

// Hats and cymbals: high-passed noise over a cluster of inharmonic square waves.
std::vector<double> metal(double seconds, double decay, uint32_t seed, double cutoff) {
    const double r = drum_rate;
    std::vector<double> w(static_cast<size_t>(r * seconds));
    noise n(seed);
    highpass hp1(cutoff, r), hp2(cutoff, r);
    static const double partials[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double phase[6] = {};
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / r;
        double m = 0;
        for (int k = 0; k < 6; ++k) {
            phase[k] += partials[k] * 2.7 / r;
            m += (phase[k] - std::floor(phase[k]) < 0.5) ? 1.0 : -1.0;
        }
        const double v = hp2(hp1(n.next() * 0.8 + m * 0.12));
        w[i] = v * std::exp(-t / decay);
    }
    fade_tail(w, r);
    return w;
}

xm::instrument make_closed_hat() {
    return make("closed hat", one_shot("closed hat", metal(0.09, 0.018, 21, 7000.0), drum_rate, 40, 150));
}

xm::instrument make_open_hat() {
    return make("open hat", one_shot("open hat", metal(0.5, 0.14, 23, 6500.0), drum_rate, 36, 150));
}

xm::instrument make_crash() {
    return make("crash", one_shot("crash", metal(1.8, 0.55, 29, 4500.0), drum_rate, 44, 110));
}

// The crash played backwards, one bar long: a swell into the next downbeat.
xm::instrument make_reverse_crash() {
    std::vector<double> w = metal(1.83, 0.6, 31, 4000.0);
    std::reverse(w.begin(), w.end());
    fade_tail(w, drum_rate);
    return make("reverse crash", one_shot("reverse crash", w, drum_rate, 40, 140));
}

// A sawtooth with a sub-octave weight, bright at the attack and darker once it loops.
xm::instrument make_bass() {
    xm::sample s = harmonic(
        "bass", 256, 48, 40,
        [](int k, double x) {
            const double bright = 1.6 + 10.0 * x;  // harmonics die away faster as x grows
            double a = std::exp(-(k - 1) / (40.0 / bright)) / k;
            if (k == 1) a *= 1.6;
            return a;
        },
        64);
    return make("bass", s, {{0, 64}, {5, 52}, {18, 44}}, 2, 0x0C00);
}

// Five detuned sawtooth voices whose cycle counts over the loop differ by whole numbers,
// so the long loop joins seamlessly while the voices drift against each other.
xm::instrument make_pad() {
    constexpr int period = 128;
    constexpr int base_cycles = 400;
    constexpr int length = period * base_cycles;
    constexpr int harmonics = 14;
    static const int cycles[5] = {396, 398, 400, 402, 404};
    noise n(41);
    double phase[5][harmonics + 1];
    for (auto& voice : phase)
        for (double& p : voice) p = (n.next() + 1.0) * pi;
    std::vector<double> w(length);
    for (int v = 0; v < 5; ++v) {
        for (int k = 1; k <= harmonics; ++k) {
            const double a = std::exp(-(k - 1) / 4.5) / k;
            const double step = 2.0 * pi * k * cycles[v] / length;
            for (int i = 0; i < length; ++i) w[static_cast<size_t>(i)] += a * std::sin(step * i + phase[v][k]);
        }
    }
    xm::sample s;
    s.name = "pad";
    s.data = to_pcm(w, 0.95);
    s.loop_start = 0;
    s.loop_length = length;
    s.volume = 64;
    tune(s, middle_c * length / base_cycles);
    xm::instrument in = make("pad", s, {{0, 0}, {6, 56}, {20, 64}, {60, 56}}, 3, 0x0300);
    return in;
}

// A pulse wave of 30 % duty blended with a sawtooth, with a slight brightness drop after
// the attack and a delayed vibrato.
xm::instrument make_lead() {
    xm::sample s = harmonic(
        "lead", 128, 24, 20,
        [](int k, double x) {
            const double pulse = std::sin(pi * k * 0.3) / k;
            const double saw = 0.6 / k;
            return (pulse + saw) * std::exp(-(k - 1) * (0.02 + 0.06 * x));
        },
        64);
    xm::instrument in = make("lead", s, {{0, 0}, {1, 64}, {10, 52}, {40, 46}}, 3, 0x0900);
    in.vibrato_type = 0;
    in.vibrato_sweep = 40;
    in.vibrato_depth = 3;
    in.vibrato_rate = 16;
    return in;
}

// A square wave that starts bright and dulls, with a short decay: the arpeggio voice.
xm::instrument make_pluck() {
    xm::sample s = harmonic(
        "pluck", 128, 32, 24,
        [](int k, double x) {
            if (k % 2 == 0) return 0.08 / k;
            return std::exp(-(k - 1) * (0.03 + 0.25 * x)) / k;
        },
        64, 100);
    return make("pluck", s, {{0, 64}, {3, 44}, {12, 18}, {34, 0}});
}

// Frequency modulation with the modulator at three times the carrier, one cycle per
// loop of 128 samples. The modulation index decays, so the tone mellows as it rings.
xm::instrument make_bell() {
    constexpr int loop = 128;
    constexpr int attack_loops = 160;
    const int length = loop * (attack_loops + 1);
    std::vector<double> w(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        const double x = std::min(1.0, static_cast<double>(i) / (loop * attack_loops));
        const double index = 0.3 + 2.2 * std::exp(-x * 4.0);
        const double phase = 2.0 * pi * (i % loop) / loop;
        w[static_cast<size_t>(i)] = std::sin(phase + index * std::sin(3.0 * phase));
    }
    xm::sample s;
    s.name = "bell";
    s.data = to_pcm(w, 0.95);
    s.loop_start = loop * attack_loops;
    s.loop_length = loop;
    s.volume = 64;
    s.panning = 168;
    tune(s, middle_c * loop);
    return make("bell", s, {{0, 64}, {8, 40}, {50, 16}, {150, 0}});
}

}  // namespace

std::vector<xm::instrument> make_instruments() {
    std::vector<xm::instrument> all;
    all.push_back(make_kick());
    all.push_back(make_snare());
    all.push_back(make_closed_hat());
    all.push_back(make_open_hat());
    all.push_back(make_bass());
    all.push_back(make_pad());
    all.push_back(make_lead());
    all.push_back(make_pluck());
    all.push_back(make_bell());
    all.push_back(make_crash());
    all.push_back(make_reverse_crash());
    return all;
}

}  // namespace song
