// WAV cutting: the RIFF chunks are walked to find the format and the data, then the wanted
// frames are copied block by block through the kit's WAV writer.
#include "wav_cut.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kit/wav_file.h"

namespace capture {

namespace {

// Copies a range of sample frames from one WAV file to another. The header is checked and the
// chunks walked until the stream stands on the first data byte; the range is then clamped, and
// blocks are read, turned from little-endian bytes into samples and written out. The input
// stream's position is the shared state, so the walk, the seek to the first frame and the reads
// must stay in this order.
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// unique_ptr does not call its deleter on a null pointer, so a failed fopen never reaches fclose,
// and the early returns below need no closing of their own.
struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

}  // namespace

bool cut_wav(const std::string& from, const std::string& to, uint64_t first, uint64_t count,
             std::string& error) {
    file_ptr in(std::fopen(from.c_str(), "rb"));
    if (!in) {
        error = "cannot open \"" + from + "\": " + std::strerror(errno);
        return false;
    }
    uint8_t riff[12];
    if (std::fread(riff, 1, 12, in.get()) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "\"" + from + "\" is not a WAV file";
        return false;
    }
    int channels = 0, rate = 0, bits = 0, format = 0;
    uint64_t data_bytes = 0;
    bool found_data = false;
    // The walk ends at the data chunk or at a failed read or seek. A data chunk met before "fmt "
    // leaves format at 0, and the check after the loop refuses the file.
    while (!found_data) {
        uint8_t head[8];
        if (std::fread(head, 1, 8, in.get()) != 8) break;
        const uint32_t size = get32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0 && size >= 16) {
            uint8_t fmt[16];
            if (std::fread(fmt, 1, 16, in.get()) != 16) break;
            format = get16(fmt);
            channels = get16(fmt + 2);
            rate = static_cast<int>(get32(fmt + 4));
            bits = get16(fmt + 14);
            // A chunk of odd length is followed by a padding byte. Size 18 skips 2 more bytes
            // here; size 17 skips 1 and the padding.
            if (std::fseek(in.get(), static_cast<long>(size - 16 + (size & 1)), SEEK_CUR) != 0) break;
        } else if (std::memcmp(head, "data", 4) == 0) {
            data_bytes = size;
            found_data = true;
        } else if (std::fseek(in.get(), static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
            break;
        }
    }
    if (!found_data || format != 1 || bits != 16 || channels < 1) {
        error = "\"" + from + "\" is not a 16-bit PCM WAV file";
        return false;
    }
    const uint64_t frame_bytes = static_cast<uint64_t>(channels) * 2;
    // The division drops an incomplete last frame: 10 data bytes in stereo are 2 frames.
    const uint64_t frames = data_bytes / frame_bytes;
    if (first > frames) first = frames;
    // Comparing with frames - first cannot overflow, as first + count could. With 1000 frames,
    // first 900 and count 200 become 900 and 100.
    if (count > frames - first) count = frames - first;
    if (std::fseek(in.get(), static_cast<long>(first * frame_bytes), SEEK_CUR) != 0) {
        error = "cannot read \"" + from + "\": " + std::strerror(errno);
        return false;
    }

    kit::wav_file out;
    if (!out.open(to.c_str(), rate, channels)) {
        error = "cannot write \"" + to + "\": " + std::strerror(errno);
        return false;
    }
    constexpr uint64_t block_frames = 16384;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> samples;
    while (count > 0) {
        const uint64_t n = count < block_frames ? count : block_frames;
        bytes.resize(n * frame_bytes);
        if (std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size()) {
            error = "cannot read \"" + from + "\": the data ends early";
            return false;
        }
        samples.resize(bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(get16(&bytes[i * 2]));
        // After a refused write finish() is still called, and its result decides what is reported.
        if (!out.write(samples.data(), n)) break;
        count -= n;
    }
    if (!out.finish()) {
        error = "cannot write \"" + to + "\": " + std::strerror(out.error());
        return false;
    }
    return true;
}

}  // namespace capture
