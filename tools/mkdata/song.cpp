// The show's song, "hmm.xm": an original tune in A minor at 131 beats a minute, written
// here on a grid of sixteenth notes and laid out into XM patterns.
//
// Time base: 175 BPM, so a tick lasts exactly 1/70 s, one display refresh. A sixteenth
// note is 8 ticks. Most patterns play one row per sixteenth at speed 8. Three layouts
// differ, each to serve the show:
// - position 0 opens with 32 rows at speed 16 (one row per eighth note): the intro that
//   is heard on a black screen, since the pictures start at row 32;
// - positions 10 to 13 (the lights scene) play at speed 1, eight rows per sixteenth, so
//   each row lasts one refresh: a light comes on for every frame shown on a row that is a
//   multiple of 64, and those rows (0, 64, 128, 192, every second beat) are one tick long;
// - position 24 is a short ending; the show stops when it is reached.
// Every beat carries the sync command W42 in the last channel, which blinks the border.
#include "song.h"

#include <cstring>
#include <string>

#include "song_synth.h"
#include "xm_writer.h"

namespace {

using song::instrument_number;

// Channels.
enum : int {
    ch_kick,
    ch_snare,
    ch_hat,
    ch_bass,
    ch_pad,  // three voices, ch_pad .. ch_pad + 2
    ch_lead = ch_pad + 3,
    ch_arp,
    ch_echo,  // bells and the second lead voice
    ch_fx,    // cymbals, and the speed commands
    ch_sync,  // nothing but the W42 commands
    channel_count,
};

constexpr int steps_per_bar = 16;
constexpr uint8_t key_off = 97;
constexpr uint8_t effect_speed = 0x0F;
constexpr uint8_t effect_retrigger = 0x0E;  // E9x: retrigger every x ticks
constexpr uint8_t effect_sync = 0x20;       // W
constexpr uint8_t sync_border = 0x42;

// XM note number of a name such as "A4" or "C#5" (C-0 is 1).
constexpr uint8_t note(const char* name) {
    constexpr int offsets[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int n = offsets[name[0] - 'A'];
    int i = 1;
    if (name[i] == '#') ++n, ++i;
    if (name[i] == 'b') --n, ++i;
    return static_cast<uint8_t>(12 * (name[i] - '0') + n + 1);
}

// A stretch of music on a grid of rows, `per_step` rows to the sixteenth note.
struct sheet {
    int steps;
    int per_step;
    std::vector<xm::cell> cells;

    sheet(int steps_, int per_step_ = 1)
        : steps(steps_), per_step(per_step_), cells(static_cast<size_t>(steps_ * per_step_ * channel_count)) {}
    int rows() const { return steps * per_step; }
    xm::cell& row(int r, int ch) { return cells[static_cast<size_t>(r * channel_count + ch)]; }
    xm::cell& at(int step, int ch, int sub = 0) { return row(step * per_step + sub, ch); }

    // A note with its instrument; volume 0..64 into the volume column, or -1 for the
    // instrument's own.
    void play(int step, int ch, uint8_t n, uint8_t ins, int volume = -1, int sub = 0) {
        if (step < 0 || step >= steps) return;
        xm::cell& c = at(step, ch, sub);
        c.note = n;
        c.instrument = ins;
        c.volume = volume < 0 ? 0 : static_cast<uint8_t>(0x10 + volume);
    }
    void off(int step, int ch) {
        if (step < 0 || step >= steps) return;
        xm::cell& c = at(step, ch);
        c.note = key_off;
        c.instrument = 0;
        c.volume = 0;
    }
    void volume(int step, int ch, int v) { at(step, ch).volume = static_cast<uint8_t>(0x10 + v); }
    void effect(int r, int ch, uint8_t e, uint8_t p) {
        row(r, ch).effect = e;
        row(r, ch).param = p;
    }
};

// A drum line: one character per sixteenth, repeated over the sheet from `from` to `to`.
// 'X' loud, 'x' medium, 'o' soft, anything else silent.
void drums(sheet& s, int ch, uint8_t ins, const char* line, int base_volume, int from = 0, int to = -1) {
    if (to < 0) to = s.steps;
    const int length = static_cast<int>(std::strlen(line));
    for (int step = from; step < to; ++step) {
        const char c = line[(step - from) % length];
        const int v = c == 'X' ? base_volume : c == 'x' ? base_volume * 3 / 4 : c == 'o' ? base_volume / 2 : -1;
        if (v >= 0) s.play(step, ch, note("C4"), ins, v);
    }
}

// Beats from `from` to `to` (in sixteenths) get the sync command.
void beats(sheet& s, int from = 0, int to = -1) {
    if (to < 0) to = s.steps;
    for (int step = from; step < to; step += 4) s.effect(step * s.per_step, ch_sync, effect_sync, sync_border);
}

// Chords: three voices for the pad and a bass root.
struct chord {
    uint8_t voices[3];
    uint8_t root;  // in the bass register
};

const chord Am{{note("A3"), note("C4"), note("E4")}, note("A1")};
const chord F{{note("A3"), note("C4"), note("F4")}, note("F1")};
const chord C{{note("G3"), note("C4"), note("E4")}, note("C2")};
const chord G{{note("G3"), note("B3"), note("D4")}, note("G1")};
const chord Em{{note("G3"), note("B3"), note("E4")}, note("E1")};
const chord Dm{{note("A3"), note("D4"), note("F4")}, note("D2")};
const chord E{{note("G#3"), note("B3"), note("E4")}, note("E1")};

chord transpose(const chord& c, int semitones) {
    chord t = c;
    for (uint8_t& v : t.voices) v = static_cast<uint8_t>(v + semitones);
    t.root = static_cast<uint8_t>(t.root + semitones);
    return t;
}

using progression = std::vector<chord>;  // one chord a bar

const progression verse{Am, F, C, G};
const progression bridge{F, G, Em, Am, Dm, Em, F, G};

// The pad holds each chord for its bar.
void pads(sheet& s, const progression& chords, int volume, int first_bar = 0) {
    for (int bar = first_bar; bar * steps_per_bar < s.steps; ++bar) {
        const chord& c = chords[static_cast<size_t>(bar) % chords.size()];
        for (int v = 0; v < 3; ++v) s.play(bar * steps_per_bar, ch_pad + v, c.voices[v], song::pad, volume);
    }
}

// Bass figures, one bar long, as offsets from the root in semitones (-1: rest).
enum class bass_style { held, eighths, drive };

void bassline(sheet& s, const progression& chords, bass_style style, int volume, int first_bar = 0,
              int last_bar = -1) {
    static const int eighths[16] = {0, -1, 12, -1, 0, -1, 12, -1, 0, -1, 12, -1, 0, -1, 12, -1};
    static const int drive[16] = {0, -1, 0, 12, -1, 0, 12, -1, 0, -1, 0, 12, -1, 7, 12, -1};
    const int bars = last_bar < 0 ? s.steps / steps_per_bar : last_bar;
    for (int bar = first_bar; bar < bars; ++bar) {
        const chord& c = chords[static_cast<size_t>(bar) % chords.size()];
        const int at = bar * steps_per_bar;
        if (style == bass_style::held) {
            s.play(at, ch_bass, c.root, song::bass, volume);
            continue;
        }
        const int* figure = style == bass_style::eighths ? eighths : drive;
        for (int i = 0; i < 16; ++i) {
            if (figure[i] < 0) {
                if (i > 0 && figure[i - 1] >= 0) s.off(at + i, ch_bass);
                continue;
            }
            s.play(at + i, ch_bass, static_cast<uint8_t>(c.root + figure[i]), song::bass,
                   figure[i] == 0 ? volume : volume * 5 / 6);
        }
    }
}

// Sixteenth-note arpeggio over the chord, an octave above the pad.
void arpeggio(sheet& s, const progression& chords, int volume, int first_bar = 0, int last_bar = -1) {
    static const int order[16] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1, 2, 3};
    const int bars = last_bar < 0 ? s.steps / steps_per_bar : last_bar;
    for (int bar = first_bar; bar < bars; ++bar) {
        const chord& c = chords[static_cast<size_t>(bar) % chords.size()];
        const uint8_t tones[5] = {static_cast<uint8_t>(c.voices[0] + 12), static_cast<uint8_t>(c.voices[1] + 12),
                                  static_cast<uint8_t>(c.voices[2] + 12), static_cast<uint8_t>(c.voices[0] + 24),
                                  static_cast<uint8_t>(c.voices[1] + 24)};
        for (int i = 0; i < 16; ++i) {
            const int accent = (i % 4 == 0) ? volume : volume * 3 / 4;
            s.play(bar * steps_per_bar + i, ch_arp, tones[order[i]], song::pluck, accent);
        }
    }
}

// A melody as "note:length" tokens, lengths in sixteenths; "r:n" rests (key off).
struct tone {
    uint8_t n;  // 0 rest
    int length;
};

std::vector<tone> melody(const char* text) {
    std::vector<tone> out;
    std::string token;
    for (const char* p = text;; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!token.empty()) {
                const size_t colon = token.find(':');
                const std::string name = token.substr(0, colon);
                int length = 0;
                for (size_t i = colon + 1; i < token.size(); ++i) length = length * 10 + (token[i] - '0');
                out.push_back({name == "r" ? uint8_t{0} : note(name.c_str()), length});
                token.clear();
            }
            if (*p == '\0') break;
        } else {
            token += *p;
        }
    }
    return out;
}

// Moves a note by steps of the A minor scale (the white keys): the second voice a third
// below is two steps down. A note off the scale moves to its neighbours on it.
uint8_t scale_shift(uint8_t n, int steps) {
    auto on_scale = [](int p) {
        const int pc = p % 12;
        return pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11;
    };
    const int direction = steps < 0 ? -1 : 1;
    int pitch = n - 1;  // semitones above C-0
    for (int i = 0; i != steps; i += direction) {
        do pitch += direction;
        while (!on_scale(pitch));
    }
    return static_cast<uint8_t>(pitch + 1);
}

void lead_line(sheet& s, int ch, const std::vector<tone>& tones, int volume, int start = 0, int transpose_by = 0,
               int scale_steps = 0, uint8_t ins = song::lead) {
    int at = start;
    for (const tone& t : tones) {
        if (at >= s.steps) break;
        if (t.n == 0) {
            s.off(at, ch);
        } else {
            uint8_t n = scale_steps ? scale_shift(t.n, scale_steps) : t.n;
            s.play(at, ch, static_cast<uint8_t>(n + transpose_by), ins, volume);
        }
        at += t.length;
    }
}

// The theme: eight bars over the verse chords, twice round.
const char* const theme_text =
    "E5:3 D5:1 E5:2 A5:2 G5:3 E5:1 D5:2 C5:2 "
    "C5:4 A4:2 C5:2 D5:4 C5:2 A4:2 "
    "G4:3 A4:1 C5:2 E5:2 G5:4 E5:2 C5:2 "
    "D5:6 B4:2 G4:4 B4:2 D5:2 "
    "E5:3 D5:1 E5:2 A5:2 B5:3 A5:1 G5:2 E5:2 "
    "F5:4 E5:2 C5:2 A4:4 C5:2 D5:2 "
    "E5:3 D5:1 C5:2 G4:2 C5:2 E5:2 G5:4 "
    "D5:3 C5:1 B4:2 G4:2 B4:4 D5:4";

// The bridge tune over F G Em Am Dm Em F G.
const char* const bridge_text =
    "A4:2 C5:2 F5:4 E5:2 F5:2 A5:4 "
    "G5:6 F5:2 E5:2 D5:2 B4:4 "
    "E5:4 G5:4 B5:4 A5:2 G5:2 "
    "A5:8 E5:4 C5:4 "
    "D5:2 F5:2 A5:4 G5:2 F5:2 D5:4 "
    "E5:2 G5:2 B5:4 A5:2 G5:2 E5:4 "
    "F5:4 E5:2 F5:2 A5:4 C6:4 "
    "B5:6 A5:2 G5:4 D5:4";

// A sparse bell counter-line over the verse, one bar each chord.
const char* const bells_text =
    "r:4 E5:4 A5:4 E5:4 "
    "r:4 F5:4 A5:4 C6:4 "
    "r:4 G5:4 E5:4 C5:4 "
    "r:4 D5:4 G5:4 B5:4";

// The standard groove.
const char* const four_on_floor = "X...X...X...X...";
const char* const backbeat = "....X.......X...";
const char* const offbeat_hats = "..X...X...X...X.";
const char* const busy_hats = "o.X.o.X.o.X.o.Xo";

// Snare fill over the last bar: sixteenths growing louder.
void snare_fill(sheet& s, int bar, int from_volume, int to_volume) {
    for (int i = 0; i < 16; ++i)
        s.play(bar * steps_per_bar + i, ch_snare, note("C4"), song::snare, from_volume + (to_volume - from_volume) * i / 15);
}

void groove(sheet& s, const char* hats, int first_bar = 0) {
    const int from = first_bar * steps_per_bar;
    drums(s, ch_kick, song::kick, four_on_floor, 56, from);
    drums(s, ch_snare, song::snare, backbeat, 58, from);
    drums(s, ch_hat, song::closed_hat, hats, 44, from);
    beats(s, from);
}

// --- Sections, in play order ---

// Position 0: four bars of intro at one row per eighth (the black screen), then the
// first verse. The intro is written on the sixteenth grid like the rest and halved.
sheet intro() {
    sheet s(4 * steps_per_bar);
    const progression chords{Am, Am, F, G};
    // The pad swells in over the first two bars, eighth by eighth.
    pads(s, chords, 4);
    for (int step = 2; step < 2 * steps_per_bar; step += 2)
        for (int v = 0; v < 3; ++v) s.volume(step, ch_pad + v, 4 + step);
    for (int bar = 2; bar < 4; ++bar)
        for (int v = 0; v < 3; ++v) s.volume(bar * steps_per_bar, ch_pad + v, 36);
    // Bells twinkle down the chord on eighths.
    static const char* const twinkle[4][4] = {
        {"A5", "E5", "C5", "E5"}, {"A5", "E5", "C5", "E5"}, {"A5", "F5", "C5", "F5"}, {"G5", "D5", "B4", "D5"}};
    for (int step = 0; step < s.steps; step += 2)
        s.play(step, ch_echo, note(twinkle[step / steps_per_bar][(step / 2) % 4]), song::bell, 14 + step / 3);
    // From bar 3: kick on the beats getting louder, the bass held, the border blinking.
    for (int step = 2 * steps_per_bar; step < s.steps; step += 4)
        s.play(step, ch_kick, note("C4"), song::kick, 28 + (step - 32));
    s.play(2 * steps_per_bar, ch_bass, F.root, song::bass, 40);
    s.play(3 * steps_per_bar, ch_bass, G.root, song::bass, 44);
    beats(s, 2 * steps_per_bar);
    // Bar 4: the reverse cymbal swells into the first picture; snare eighths retriggered
    // into sixteenths over the last two beats.
    s.play(3 * steps_per_bar, ch_fx, note("C4"), song::reverse_crash, 48);
    for (int step = 3 * steps_per_bar; step < s.steps; step += 2) {
        s.play(step, ch_snare, note("C4"), song::snare, 20 + (step - 48) * 2);
        if (step >= 3 * steps_per_bar + 8) s.effect(step, ch_snare, effect_retrigger, 0x98);
    }
    return s;
}

sheet verse_one() {  // rest of position 0: the beat arrives
    sheet s(4 * steps_per_bar);
    s.play(0, ch_fx, note("C4"), song::crash, 48);
    pads(s, verse, 34);
    bassline(s, verse, bass_style::eighths, 40);
    drums(s, ch_kick, song::kick, four_on_floor, 56);
    drums(s, ch_hat, song::closed_hat, offbeat_hats, 36);
    drums(s, ch_snare, song::snare, backbeat, 44, 2 * steps_per_bar);
    beats(s);
    return s;
}

// Positions 1 to 5: the verse building up, four bars each.
sheet verse_part(int part) {
    sheet s(4 * steps_per_bar);
    pads(s, verse, 32);
    groove(s, part >= 2 ? busy_hats : offbeat_hats);
    bassline(s, verse, part >= 2 ? bass_style::drive : bass_style::eighths, 40);
    arpeggio(s, verse, part == 1 ? 18 : 24);
    if (part >= 3) lead_line(s, ch_echo, melody(bells_text), 30, 0, 0, 0, song::bell);
    if (part == 2 || part == 4) drums(s, ch_hat, song::open_hat, "......X.", 30, 0, 3 * steps_per_bar);
    if (part == 5) {
        snare_fill(s, 3, 24, 60);
        s.play(3 * steps_per_bar, ch_fx, note("C4"), song::reverse_crash, 50);
    } else if (part == 1 || part == 3) {
        s.play(0, ch_fx, note("C4"), song::crash, 36);
    }
    return s;
}

// Positions 6 and 7: the theme over the full groove, eight bars each; the second time
// with a second voice a third below.
sheet theme_part(int part) {
    sheet s(8 * steps_per_bar);
    s.play(0, ch_fx, note("C4"), song::crash, 52);
    pads(s, verse, 28);
    groove(s, busy_hats);
    bassline(s, verse, bass_style::drive, 42);
    lead_line(s, ch_lead, melody(theme_text), 60);
    if (part == 1) {
        lead_line(s, ch_echo, melody(theme_text), 26, 0, 0, -2);
        arpeggio(s, verse, 14);
        s.play(7 * steps_per_bar, ch_fx, note("C4"), song::reverse_crash, 40);
    }
    return s;
}

// Positions 8 and 9: the bridge, four bars each; half-time drums first, then the full
// beat with a fill into the lights scene.
sheet bridge_part(int part) {
    sheet s(4 * steps_per_bar);
    const int bar0 = part * 4;  // where in the bridge progression this part starts
    const progression chords(bridge.begin() + bar0, bridge.begin() + bar0 + 4);
    if (part == 0) s.play(0, ch_fx, note("C4"), song::crash, 48);
    pads(s, chords, 32);
    const std::vector<tone> tune = melody(bridge_text);
    // Skip the bars that belong to the first part.
    std::vector<tone> rest;
    int length = 0;
    for (const tone& t : tune) {
        if (length >= bar0 * steps_per_bar) rest.push_back(t);
        length += t.length;
    }
    lead_line(s, ch_lead, rest, 60);
    drums(s, ch_kick, song::kick, part == 0 ? "X.........X....." : four_on_floor, 56);
    drums(s, ch_snare, song::snare, part == 0 ? "........X......." : backbeat, 50, 0, part == 1 ? 3 * steps_per_bar : -1);
    drums(s, ch_hat, song::closed_hat, offbeat_hats, 34);
    beats(s);
    bassline(s, chords, part == 0 ? bass_style::eighths : bass_style::drive, 40);
    arpeggio(s, chords, 16);
    if (part == 1) {
        snare_fill(s, 3, 20, 58);
        s.play(3 * steps_per_bar, ch_fx, note("C4"), song::reverse_crash, 46);
    }
    return s;
}

// Positions 10 to 13: the lights come on. Two bars each at eight rows per sixteenth;
// a bell rings on every row that is a multiple of 64 (each second beat), climbing the
// chord, as each light switches on.
sheet lights_part(int part) {
    constexpr int fine = 8;
    sheet s(2 * steps_per_bar, fine);
    static const chord chords[4] = {Am, F, C, G};
    const chord& c = chords[part];
    for (int v = 0; v < 3; ++v) s.play(0, ch_pad + v, c.voices[v], song::pad, 30);
    s.play(0, ch_bass, c.root, song::bass, 40);
    for (int i = 0; i < 4; ++i) {
        const uint8_t n = static_cast<uint8_t>(c.voices[i % 3] + 12 + (i == 3 ? 12 : 0));
        s.play(i * 8, ch_echo, n, song::bell, 40 + 4 * i);
    }
    // Soft sixteenth ticks of the hat, and a pluck answering each bell an eighth later.
    for (int step = 0; step < s.steps; ++step)
        if (step % 2 == 1) s.play(step, ch_hat, note("C4"), song::closed_hat, 10 + 2 * part);
    for (int i = 0; i < 4; ++i)
        s.play(i * 8 + 2, ch_arp, static_cast<uint8_t>(c.voices[(i + 1) % 3] + 12), song::pluck, 22);
    if (part >= 2) drums(s, ch_kick, song::kick, "X.......", 36 + 12 * (part - 2));
    if (part == 3) {
        // The build into the chorus: a second bar of G turning to E, a snare roll going
        // from sixteenths to thirty-seconds (every four rows), and the reverse cymbal.
        for (int v = 0; v < 3; ++v) s.play(steps_per_bar, ch_pad + v, E.voices[v], song::pad, 34);
        s.play(steps_per_bar, ch_bass, E.root, song::bass, 44);
        for (int step = 0; step < s.steps; ++step) {
            const int v = 12 + step * 40 / s.steps;
            s.play(step, ch_snare, note("C4"), song::snare, v);
            if (step >= steps_per_bar) s.play(step, ch_snare, note("C4"), song::snare, v, fine / 2);
        }
        s.play(steps_per_bar, ch_fx, note("C4"), song::reverse_crash, 54);
    }
    beats(s);
    return s;
}

// Positions 14 to 17 (the bottle) and 18 to 21 (the greetings, a tone higher): the
// chorus, four bars each, the theme in halves.
sheet chorus_part(int part, int key) {
    sheet s(4 * steps_per_bar);
    progression chords;
    for (const chord& c : verse) chords.push_back(transpose(c, key));
    if (part == 0 || part == 2) s.play(0, ch_fx, note("C4"), song::crash, 54);
    pads(s, chords, 30);
    groove(s, busy_hats);
    drums(s, ch_hat, song::open_hat, "......X.", 26);
    bassline(s, chords, bass_style::drive, 42);
    arpeggio(s, chords, 18);
    // The theme's first half in even parts, the second half in odd ones.
    std::vector<tone> tune = melody(theme_text);
    std::vector<tone> half;
    int length = 0;
    for (const tone& t : tune) {
        if ((part % 2 == 0) == (length < 4 * steps_per_bar)) half.push_back(t);
        length += t.length;
    }
    lead_line(s, ch_lead, half, 62, 0, key);
    if (part >= 2) lead_line(s, ch_echo, half, 28, 0, key + 12);
    if (part == 3 && key == 0) {
        snare_fill(s, 3, 30, 60);
        s.play(3 * steps_per_bar, ch_fx, note("C4"), song::reverse_crash, 44);
    }
    return s;
}

// Positions 22 and 23: the outro with the logo. Drums thin out, the bells recall the theme.
sheet outro_part(int part) {
    sheet s(4 * steps_per_bar);
    if (part == 0) s.play(0, ch_fx, note("C4"), song::crash, 50);
    pads(s, verse, 30 - 6 * part);
    bassline(s, verse, part == 0 ? bass_style::eighths : bass_style::held, 44);
    drums(s, ch_kick, song::kick, part == 0 ? four_on_floor : "X.......X.......", 56 - 12 * part);
    drums(s, ch_hat, song::closed_hat, offbeat_hats, 28 - 8 * part);
    if (part == 0) drums(s, ch_snare, song::snare, backbeat, 40);
    beats(s);
    lead_line(s, ch_echo, melody(theme_text), 34 - 6 * part, 0, 0, 0, song::bell);
    if (part == 1) lead_line(s, ch_arp, melody(bells_text), 20, 0, -12, 0, song::pluck);
    return s;
}

// Position 24: the ending, two bars: the last chord, a cymbal and one beat.
sheet ending() {
    sheet s(2 * steps_per_bar);
    s.play(0, ch_fx, note("C4"), song::crash, 56);
    s.play(0, ch_kick, note("C4"), song::kick, 60);
    for (int v = 0; v < 3; ++v) s.play(0, ch_pad + v, Am.voices[v], song::pad, 32);
    s.play(0, ch_bass, Am.root, song::bass, 48);
    s.play(0, ch_echo, note("A5"), song::bell, 40);
    s.play(0, ch_lead, note("E5"), song::lead, 36);
    s.effect(0, ch_sync, effect_sync, sync_border);
    for (int v = 0; v < 3; ++v) s.off(steps_per_bar, ch_pad + v);
    s.off(steps_per_bar, ch_bass);
    s.off(steps_per_bar / 2, ch_lead);
    return s;
}

// A sheet starts clean: a sustained voice that it does not play at its start is let go
// there, so nothing from the section before hangs on. Drum channels are left alone (a key
// off cuts an instrument without an envelope).
void release_held(sheet& s) {
    for (int ch : {int(ch_bass), int(ch_pad), ch_pad + 1, ch_pad + 2, int(ch_lead), int(ch_echo)})
        if (s.row(0, ch).note == 0) s.off(0, ch);
}

// --- Layout ---

// Rows of one pattern under construction, with the speed each part is played at.
struct layout {
    xm::pattern p;
    layout() {
        p.rows = 0;
        p.cells.clear();
    }
    // Appends a sheet at `speed`, taking every `stride`-th row of it.
    void append(sheet s, int speed, int stride = 1) {
        release_held(s);
        const int first = p.rows;
        for (int r = 0; r < s.rows(); r += stride)
            for (int ch = 0; ch < channel_count; ++ch)
                p.cells.push_back(s.cells[static_cast<size_t>(r * channel_count + ch)]);
        p.rows += (s.rows() + stride - 1) / stride;
        xm::cell& c = p.cells[static_cast<size_t>(first * channel_count + ch_fx)];
        c.effect = effect_speed;
        c.param = static_cast<uint8_t>(speed);
    }
};

constexpr int bpm = 175;           // a tick is 2.5 / 175 s = 1/70 s
constexpr int normal_speed = 8;    // one sixteenth a row
constexpr int intro_speed = 16;    // one eighth a row
constexpr int lights_speed = 1;    // one tick a row

std::vector<xm::pattern> patterns() {
    std::vector<xm::pattern> out;
    auto add = [&](const sheet& s, int speed) {
        layout l;
        l.append(s, speed);
        out.push_back(l.p);
    };
    {
        layout l;
        l.append(intro(), intro_speed, 2);
        l.append(verse_one(), normal_speed);
        out.push_back(l.p);
    }
    for (int part = 1; part <= 5; ++part) add(verse_part(part), normal_speed);
    for (int part = 0; part < 2; ++part) add(theme_part(part), normal_speed);
    for (int part = 0; part < 2; ++part) add(bridge_part(part), normal_speed);
    for (int part = 0; part < 4; ++part) add(lights_part(part), lights_speed);
    for (int part = 0; part < 4; ++part) add(chorus_part(part, 0), normal_speed);
    for (int part = 0; part < 4; ++part) add(chorus_part(part, 2), normal_speed);
    for (int part = 0; part < 2; ++part) add(outro_part(part), normal_speed);
    add(ending(), normal_speed);
    return out;
}

}  // namespace

std::vector<uint8_t> make_song() {
    xm::module m;
    m.name = "hmm";
    m.channels = channel_count;
    m.speed = intro_speed;
    m.bpm = bpm;
    m.restart = 0;
    m.patterns = patterns();
    for (size_t i = 0; i < m.patterns.size(); ++i) m.orders.push_back(static_cast<uint8_t>(i));
    m.instruments = song::make_instruments();
    return xm::write(m);
}
