// Running ffmpeg without a shell: found on PATH, started with fork/exec and an argument
// vector (file names are passed as they stand), raw RGB frames fed through a pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace capture {

// The full path of `program` in a PATH-style list of folders, or "" when none has it.
std::string find_in_path(const std::string& program, const char* path_list);

// The file name's ending in lower case without the dot ("mp4"), or "" when there is none.
std::string ending_of(const std::string& file);

// Arguments (without the program name) for encoding raw RGB frames of w x h at `fps` from
// standard input into `out`, the codec chosen by the ending of `final_file`.
std::vector<std::string> encode_args(int w, int h, int fps, const std::string& out,
                                     const std::string& final_file);
// Arguments for joining the encoded picture and a WAV file into `out` without encoding the
// picture again.
std::vector<std::string> mux_args(const std::string& picture, const std::string& wav,
                                  const std::string& out);

class child_process {
public:
    child_process() = default;
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    ~child_process();

    // Starts `program` with `args`; its standard input is a pipe to us when `with_pipe`,
    // its standard output goes to our standard error. False (and `error` set) when the
    // pipe or the process cannot be made.
    bool start(const std::string& program, const std::vector<std::string>& args, bool with_pipe,
               std::string& error);
    // Writes all bytes to the pipe; false (errno kept) when the child no longer reads.
    bool write(const uint8_t* data, size_t size);
    // Closes the pipe and waits; returns the exit status, or -1 for a signal or no child.
    int finish();

private:
    pid_t pid_ = -1;
    int pipe_fd_ = -1;
};

// Starts `program` with `args`, waits, and returns its exit status (-1 if it could not run).
int run_and_wait(const std::string& program, const std::vector<std::string>& args,
                 std::string& error);

}  // namespace capture
