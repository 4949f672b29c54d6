// The kit's own reading of a song's bytes before the playback library plays them: what the
// library would do wrong with them, and what of the file is missing.
//
// libxmp 4.5.0 looks up a channel's instrument with a signed index that is -1 until the
// channel has played one, and effect L (set envelope position) of a song written by
// FastTracker 2 reads that instrument before any has played: a read just below the
// library's table of instruments. The kit keeps those cells out of the library's sight
// while their channel has no instrument (envelope_guard.h); more instruments than the XM
// format allows (128; the library accepts up to 255) are refused all the same, as with a
// table that big the allocator maps it on its own pages, where that read would fall on
// the unmapped page below. Envelope sustain and loop points are used unchecked as indices
// into the envelope's 32-point table. The check refuses those songs, and `judge` also
// plays the song through in a child process where the platform has them, so that a fault
// of the library not known here ends the child, not the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kit {

// The largest song file read (docs/formats.md, Limits); the biggest XM modules are a few
// tens of megabytes.
constexpr size_t song_size_limit = size_t{64} << 20;

// The XM format's own limit on instruments.
constexpr int xm_most_instruments = 128;

// A song being played through in a child process (judge_song_ahead).
struct song_trial;

struct song_check {
    bool is_xm = false;       // the bytes start as an XM module does
    std::string refusal;      // why the kit will not play the song; "" when it will
    std::string shortfall;    // what the file lacks that its headers promise; "" when whole
    std::shared_ptr<song_trial> trial;   // judge_song_ahead: the trial, while it runs
};

// The structure of the bytes as the XM headers describe it; does not play the song.
song_check check_song(std::span<const uint8_t> bytes);

// What the kit makes of a song before anything plays it: check_song, and then, where the
// platform can run work apart from the program (a child process), the song played
// through for `seconds` (or until it stops or first comes round) the way the players do,
// a crash or hang of the library there becoming the refusal. A song the library cannot
// load at all is not refused here: loading it gives the kit's own error. The same bytes
// and seconds asked about again, or while their trial runs (the capture's limit and the
// show's own load), get that trial's answer: one child process a song. `muted`: the song
// tried the way a muted player plays it (kit::mute_wav_output, play_order_of), which mixes
// next to nothing and so takes a quarter of the time; the answer holds for such a player.
song_check judge_song(std::span<const uint8_t> bytes, double seconds, bool muted = false);

// judge_song without waiting for the child: the answer known now (the bytes' own check, or a
// trial already over), and while the trial still runs, `trial`, which a player can follow
// tick by tick (kit::follow_trial) or wait on.
song_check judge_song_ahead(std::span<const uint8_t> bytes, double seconds, bool muted = false);
// Waits until the trial has played `ticks` ticks without fault or is over; false when it is
// over with a refusal.
bool trial_reaches(song_trial& trial, int64_t ticks);
// The trial's refusal, once it has one; "" until then and when it has none.
std::string trial_refusal(song_trial& trial);

}  // namespace kit
