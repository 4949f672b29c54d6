// A WAV file being written: 16-bit PCM, header completed when the file is finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kit {

class wav_file {
public:
    wav_file() = default;
    wav_file(const wav_file&) = delete;
    wav_file& operator=(const wav_file&) = delete;
    ~wav_file() { finish(); }

    // Creates the file and writes a header for no data yet. False when it cannot be created.
    // A file that cannot seek (a FIFO, a terminal) gets a header for a stream of unknown
    // length, as it cannot be completed.
    bool open(const char* path, int rate, int channels);
    // Appends `frames` frames of interleaved samples. False once a write has failed.
    bool write(const int16_t* samples, size_t frames);
    // Fills in the sizes in the header and closes the file. False when a write, the seek or
    // the close failed (error() says why). Harmless when not open.
    bool finish();
    bool is_open() const { return file_ != nullptr; }
    uint64_t frames_written() const { return frames_; }
    // The reason (errno) of the first write, seek or close that failed; 0 while none has.
    int error() const { return error_; }

private:
    void note(bool ok);   // keeps the reason of the first failure

    std::FILE* file_ = nullptr;
    int channels_ = 2;
    int rate_ = 44100;
    uint64_t frames_ = 0;
    bool seekable_ = true;
    int error_ = 0;
    std::vector<uint8_t> bytes_;   // little-endian copy of the samples being written
};

}  // namespace kit
