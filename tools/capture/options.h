// The capture tool's command line: what to write, where, and for which video frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace capture {

struct options {
    std::string data_dir;     // empty: the starting folder or the installed data (io/data_folder.h)
    std::string png_dir;      // empty: no PNG frames
    int scale = 2;            // output pixels per picture unit
    bool raw_size = false;    // the bare 320 x 200 frame memory instead of the 4:3 picture
    std::string wav;
    std::string video;
    std::string audio;        // the sound alone: FLAC, Opus or MP3 by the ending
    std::string polls;
    std::string frames;
    std::string scenes;
    int every = 1;            // --frames keeps shows 0, every, 2 * every, ...
    int64_t from_frame = 0;
    int64_t to_frame = -1;    // inclusive; -1: to the end
    int64_t key_at = -1;      // a key waits from this show on; -1: never
    int max_seconds = 15 * 60; // the longest show recorded, for a song that never ends it
    int from_scene = 0;       // --scene: from the first show of this scene (1..7); 0: --from
    int64_t seconds_ms = -1;  // --seconds: how much to write, in ms; -1: up to --to
    int threads = 0;          // threads sharing the pixel work; 0: what suits the machine
    std::string thumbnail;    // one PNG picture of a chosen poll; empty: none
    int64_t thumbnail_poll = -1;  // -1: the first poll written
    bool no_clobber = false;  // an output that exists is kept: the run is refused
    bool force = false;       // --png may write into a folder that holds frames already

    // The video (and the PNG canvas).
    int fps = 70;             // video frames a second, 1..70
    int canvas_w = 0;         // --size: the picture centred on a black canvas of this size
    int canvas_h = 0;
    std::string codec;        // --codec as given; empty: by the video file's ending
    int crf = -1;             // -1: the codec's default
    std::string preset;       // empty: the codec's default
    bool lossless = false;    // FFV1 and FLAC in Matroska
    int jobs = 0;             // encoders side by side; 0: one per processor
    int part_seconds = 5;     // seconds of video in each part when several encoders run
    bool no_sound = false;    // a video without a sound track
    int sound_rate = 44100;   // the video's sound: 44100 or 48000 a second
    std::string title = "kuvakalastamo";   // the video's title

    // Whether anything is written for video frame (poll) k.
    bool in_range(int64_t k) const { return k >= from_frame && (to_frame < 0 || k <= to_frame); }
    bool has_range() const { return from_frame > 0 || to_frame >= 0 || from_scene > 0; }
    bool wants_pictures() const { return !png_dir.empty() || !video.empty(); }
};

// Reads argv[1..argc-1] ("--name value" or "--name=value") into `out`: every value and the
// options together are checked. Gives the status to end with when the capture should not
// run (0 after --help or --version, 1 after a mistake, which is reported on standard
// error), nothing when it should.
std::optional<int> parse(int argc, const char* const* argv, options& out);

}  // namespace capture
