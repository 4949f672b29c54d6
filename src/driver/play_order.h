// The show's course through a song, worked out from the song's bytes before anything
// plays: which positions the song reaches in play order and when, when each scene starts
// and ends, and whether the show ever reaches its end by itself. The capture's virtual
// clock is the time base (one song poll every 1/70 s, 630 sound frames, the status
// following what is heard), so the polls named here are the capture's frame numbers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kit/song_walk.h"

// How the start wait ends.
enum class start_cue {
    row_32,          // row 32 of position 0 is heard
    later_position,  // a later position is heard before row 32 of position 0
    rows_restart,    // position 0 is shorter than 32 rows and its rows start over
    never,           // position 0 holds on a row below 32 for ever
};

struct scene_course {
    int64_t first_poll = -1;   // the poll of the scene's first frame; -1: the scene never plays
    int64_t last_poll = -1;    // the poll of its last frame; -1: it never ends (or never plays)
};

struct play_order {
    int error = 0;                         // the kit's error number when the song cannot be loaded
    kit::song_outline outline;
    // The sound frame (44100 a second) at which each order position is first heard, -1 for
    // the positions never reached.
    std::vector<int64_t> first_heard;
    start_cue cue = start_cue::never;
    int64_t wait_polls = 0;                // polls of the start wait
    scene_course scenes[8];                // scenes 1..7
    bool ends = false;                     // the last scene ends by itself
    int64_t polls = 0;                     // polls of the whole show when it ends; else polls followed
    int stuck_scene = 0;                   // when it does not end: the scene that plays on (0: the start wait)
    bool song_stops = false;               // the library stopped playing (the status holds still)
    bool came_round = false;               // the song started over before the show's end
    int came_back_to = -1;                 // the position it went back to then
    int lights = 0;                        // lights switched on in scene 4 (at most 5)
    int syncs_heard = 0;                   // sync commands heard before the show ends (or while followed)
    int blinks_heard = 0;                  // of them value 66, the border blink
};

// Follows the song in `xm` tick by tick as the capture's clock hears it, for at most
// `longest_seconds` of song. The show cannot end by itself when the song comes round
// twice (the library's loop count) without reaching the last scene's end, when the song
// stops playing short of it, or when the time runs out first. The song is walked with its
// channels muted (the same ticks, next to nothing mixed): its callers have had the kit try
// it first (kit::judge_song).
play_order play_order_of(std::span<const uint8_t> xm, double longest_seconds);

// Why the show does not end by itself, for a message: "the song never reaches position 14
// (it plays positions 0 to 13, then goes back to position 0)"; "" when it ends.
std::string never_ends_reason(const play_order& order, double longest_seconds);

// How much of a song the tools follow at the least before they take the show not to end.
constexpr double song_followed_seconds = 3600;

// The capture's time base.
constexpr int64_t polls_per_second = 70;
constexpr int64_t sound_frames_per_poll = 630;

// Polls as a time of the show, "m:ss.hh"; with `rate`, frames at that many a second.
std::string poll_time(int64_t polls, int rate = polls_per_second);
