// The sound alone through ffmpeg.
#include "audio_output.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ffmpeg.h"
#include "video_output.h"

namespace capture {

// Encodes a finished WAV file as FLAC, Opus or MP3 by running ffmpeg as a child process. The
// name's ending selects the encoder arguments, and check() then confirms that ffmpeg is on PATH
// and lists that encoder. check() leaves the options, the program's path and the arguments in
// members that make() reads, so make() needs a successful check() first. A give-up callback must
// be set before either call it is meant to interrupt.
bool audio_codec(const std::string& ending, std::vector<std::string>& args, std::string& encoder) {
    if (ending == "flac") args = {"-c:a", "flac", "-compression_level", "8"};
    else if (ending == "opus") args = {"-c:a", "libopus", "-b:a", "256k"};
    else if (ending == "mp3") args = {"-c:a", "libmp3lame", "-b:a", "320k"};
    else return false;
    // The encoder's name is the value after "-c:a", for example "libopus", so each list above must
    // begin with that pair.
    encoder = args[1];
    return true;
}

bool audio_output::check(const options& o, std::string& error) {
    opt_ = o;
    ffmpeg_ = find_in_path("ffmpeg", std::getenv("PATH"));
    if (ffmpeg_.empty()) {
        error = "--audio needs ffmpeg, which is not installed (no \"ffmpeg\" on PATH); "
                "install it (Debian: apt-get install ffmpeg), or write --wav alone";
        return false;
    }
    std::string encoder;
    if (!audio_codec(ending_of(o.audio), codec_, encoder)) {
        error = "cannot write \"" + o.audio + "\": --audio writes .flac, .opus or .mp3";
        return false;
    }
    std::string listing;
    if (ask_ffmpeg(ffmpeg_, {"-hide_banner", "-encoders"}, listing, give_up_, error) != 0) {
        error = "cannot ask " + ffmpeg_ + " for its encoders" + (error.empty() ? "" : ": " + error);
        return false;
    }
    // The spaces on both sides make this match a whole name in the listing, not part of a longer
    // one.
    if (listing.find(" " + encoder + " ") == std::string::npos) {
        error = "this ffmpeg (" + ffmpeg_ + ") has no " + encoder + " encoder, which \"" + o.audio + "\" needs";
        return false;
    }
    return true;
}

int audio_output::make(const std::string& wav, const std::string& out, const std::string& folder) {
    const std::string metadata = folder + "/audio-metadata.txt";
    {
        // The block closes the stream at its end, so the text is flushed before ffmpeg opens the
        // file.
        std::ofstream f(metadata, std::ios::binary);
        f << metadata_text(opt_.title, {}, 0);
        if (!f) {
            std::fprintf(stderr, "capture: cannot write \"%s\"\n", metadata.c_str());
            return 1;
        }
    }
    // Input 0 is the WAV and input 1 the metadata text, which "-map 0:a" and "-map_metadata 1"
    // refer to by position. The "file:" prefix keeps a colon in a name from being read as a
    // protocol.
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y", "-nostdin", "-i", "file:" + wav,
                                  "-i", "file:" + metadata, "-map", "0:a", "-map_metadata", "1"};
    // Ogg keeps the title with the stream.
    if (ending_of(opt_.audio) == "opus") a.insert(a.end(), {"-map_metadata:s:a:0", "1:g"});
    a.insert(a.end(), codec_.begin(), codec_.end());
    if (opt_.sound_rate != 44100) a.insert(a.end(), {"-ar", std::to_string(opt_.sound_rate)});
    // Opus runs at 48000 a second in any case; the bit-exact flag keeps runs alike.
    a.insert(a.end(), {"-fflags", "+bitexact", "file:" + out});
    wait_rules rules;
    rules.give_up = give_up_;
    std::string error;
    const std::string log = folder + "/audio.log";
    const int status = run_and_wait(ffmpeg_, a, error, nullptr, rules, log);
    if (status == 0) return 0;
    // A run that was given up ends without the message below.
    if (give_up_ && give_up_()) return 1;
    std::ifstream f(log, std::ios::binary);
    const std::string said(std::istreambuf_iterator<char>(f), {});
    std::fprintf(stderr, "capture: ffmpeg could not encode the sound into \"%s\" (status %d)%s%s%s\n", opt_.audio.c_str(),
                 status, error.empty() ? "" : ": ", error.c_str(), said.empty() ? "" : ("; ffmpeg said:\n" + said).c_str());
    return 1;
}

}  // namespace capture
