// Running ffmpeg without a shell: found on PATH, started with fork/exec and an argument
// vector (file names are passed as they stand), raw RGB frames fed through a pipe. On
// Windows (child_process_windows.cpp) started with CreateProcessW, its command line quoted
// so that the program receives the same arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace capture {

// The full path of `program` in a PATH-style list of folders, or "" when none has it. On
// Windows the list is separated by ';', "NAME.exe" is looked for, and first beside the
// running program.
std::string find_in_path(const std::string& program, const char* path_list);

// The message for `option` (--video, --audio) where find_in_path finds no ffmpeg: what to
// install, and where, followed by `otherwise` (what the user may do instead).
std::string ffmpeg_missing(const std::string& option, const std::string& otherwise);

// The file name's ending in lower case without the dot ("mp4"), or "" when there is none.
std::string ending_of(const std::string& file);

// The video codecs the capture asks ffmpeg for, with the defaults for a video-site upload.
struct codec_info {
    const char* name;        // as given to --codec
    const char* encoder;     // ffmpeg's encoder
    int crf_max;             // --crf runs from 0 to this
    int default_crf;
    const char* default_preset;
    int preset_max;          // presets are numbers 0..preset_max; -1: x264-style names
};
// The codec named `name` ("h264", "h265", "vp9", "av1" or "ffv1"), or null.
const codec_info* find_codec(const std::string& name);
// Whether `preset` is one that `codec` knows.
bool valid_preset(const codec_info& codec, const std::string& preset);
// The codec a video file gets when --codec does not say: by the file's ending (h264 for
// mp4, m4v, mov and mkv, vp9 for webm, gif for gif), or null to leave the choice to ffmpeg.
const codec_info* default_codec(const std::string& ending);

// How one video stream is encoded from raw frames of w x h at `fps` on standard input: RGB
// triples, or with a codec other than ffv1 BT.709 limited-range 4:2:0 planes.
struct encoding {
    const codec_info* codec = nullptr;   // null: ffmpeg's defaults for the ending of `out`
    int crf = -1;                        // -1: the codec's default
    std::string preset;                  // empty: the codec's default
    int fps = 70;
    int w = 0, h = 0;
    int threads = 0;                     // encoder threads; 0: the encoder's own choice
    int key_interval = 0;                // frames between key frames; 0: the encoder's choice
};
// Whether the frames for `codec` come as 4:2:0 planes (else as RGB).
bool takes_yuv420(const codec_info* codec);
// Arguments (without the program name) for encoding the picture alone into `out`.
std::vector<std::string> encode_args(const encoding& e, const std::string& out);
// The sound of a video file `out`: encoder arguments and the ending of the sound file that
// the join then copies (AAC for mp4, m4v, mov and mkv, Opus for webm, FLAC with `lossless`).
// False for other endings: the join encodes the WAV file as ffmpeg likes.
bool sound_codec(const std::string& out, bool lossless, std::vector<std::string>& args, std::string& ending);
// Arguments for joining the parts listed in the concat list `list` (encoded alike) and the
// sound file `sound` (none when empty) into `out`: the picture copied, the sound copied
// unless it is a WAV file, the colour tags stated again (parts in NUT lose some), the
// title and chapters of the FFMETADATA file `metadata` (when given), an MP4's index at
// its front and no edit lists.
std::vector<std::string> join_args(const std::string& list, const std::string& sound, const std::string& out,
                                   const codec_info* codec, const std::string& metadata = "");
// The FFMETADATA text of a video: its title and one chapter per entry of `starts` (in ms
// from the video's start, ascending; each runs to the next, the last to `end_ms`).
struct chapter {
    int64_t start_ms;
    std::string title;
};
std::string metadata_text(const std::string& title, const std::vector<chapter>& chapters, int64_t end_ms);
// A line of a concat list naming `file`, quoted so that any name reaches ffmpeg as it is.
std::string concat_line(const std::string& file);
// The ending for the parts of a video of `codec` (null: that of the final file).
std::string part_ending(const codec_info* codec, const std::string& final_ending);

// How long a wait on a child may last, and when to give it up: every wait looks at
// `give_up` a few times a second, so that a signal to the capture ends a child that never
// answers.
struct wait_rules {
    int timeout_ms = -1;                 // -1: no bound but give_up
    std::function<bool()> give_up;       // empty: never
};

class child_process {
public:
    child_process() = default;
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    ~child_process();

    // Starts `program` with `args`; its standard input is a pipe to us when `with_pipe`,
    // its standard output goes to our standard error, or to a pipe that read_output reads
    // with `keep_output`. With `log`, what it says (standard error, and standard output
    // when not kept) goes to that file instead, for the caller to show. False (and
    // `error` set) when a pipe or the process cannot be made.
    bool start(const std::string& program, const std::vector<std::string>& args, bool with_pipe,
               std::string& error, bool keep_output = false, const std::string& log = "");
    // Everything the child writes to its standard output, up to its end (or until the
    // rules end the wait: then the child is stopped).
    std::string read_output(const wait_rules& rules = {});
    // Writes all bytes to the pipe; false (errno kept) when the child no longer reads.
    bool write(const uint8_t* data, size_t size);
    // Closes the pipe and waits; returns the exit status, or -1 for a signal or no child.
    // When the rules end the wait the child is stopped as by stop() and -1 returned.
    int finish(const wait_rules& rules = {});
    // Ends the child at once (SIGTERM, then SIGKILL when it has not ended within a second),
    // then waits for it.
    int stop();
    // Whether the last wait ended by its time bound.
    bool timed_out() const { return timed_out_; }
    // Whether the last wait was given up.
    bool given_up() const { return given_up_; }

private:
    // Closes our ends of the pipes.
    void close_pipes();
    // Each system's own: what the child wrote to its standard output, into `buffer` (the
    // count of bytes; 0 when nothing came within a short wait; -1 at its end), and whether
    // the child has ended, after a short wait (then `status` is its exit status, -1 for a
    // signal, and the child is gone).
    long read_some(char* buffer, size_t size);
    bool ended(int& status);
    // On Windows: the process's handle and the pipe ends' handles (kernel handles are
    // small numbers, which these hold).
    pid_t pid_ = -1;
    int pipe_fd_ = -1;
    int output_fd_ = -1;
    bool timed_out_ = false;
    bool given_up_ = false;
};

// Starts `program` with `args`, waits, and returns its exit status (-1 if it could not run,
// was given up or took longer than the rules allow: then `error` says so); with `output`,
// what the program writes to its standard output is kept there, and with `log` what it
// says goes to that file.
int run_and_wait(const std::string& program, const std::vector<std::string>& args,
                 std::string& error, std::string* output, const wait_rules& rules = {},
                 const std::string& log = "");
// The same without keeping the output.
int run_and_wait(const std::string& program, const std::vector<std::string>& args,
                 std::string& error);

}  // namespace capture
