// Writing the WAV file of the WAV-file device: a 44-byte RIFF header (PCM format chunk,
// data chunk) followed by little-endian 16-bit samples.
#include "kit/wav_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kit {

namespace {

constexpr int header_bytes = 44;
constexpr int bits = 16;

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFFu);
    put16(p + 2, v >> 16);
}

void make_header(uint8_t* h, int rate, int channels, uint32_t data_bytes) {
    const uint32_t block = static_cast<uint32_t>(channels) * (bits / 8);
    std::copy_n("RIFF", 4, h);
    put32(h + 4, 36 + data_bytes);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(h + 16, 16);                      // format chunk size
    put16(h + 20, 1);                       // PCM
    put16(h + 22, static_cast<uint32_t>(channels));
    put32(h + 24, static_cast<uint32_t>(rate));
    put32(h + 28, static_cast<uint32_t>(rate) * block);
    put16(h + 32, block);
    put16(h + 34, bits);
    std::copy_n("data", 4, h + 36);
    put32(h + 40, data_bytes);
}

}  // namespace

bool wav_file::open(const char* path, int rate, int channels) {
    finish();
    error_ = 0;
    file_ = std::fopen(path, "wb");
    if (!file_) {
        error_ = errno;
        return false;
    }
    rate_ = rate;
    channels_ = channels;
    frames_ = 0;
    seekable_ = lseek(fileno(file_), 0, SEEK_CUR) >= 0;
    uint8_t header[header_bytes];
    // A stream states the largest sizes: players read it to its end.
    make_header(header, rate_, channels_, seekable_ ? 0 : 0xFFFFFFFFu - 36);
    note(std::fwrite(header, 1, header_bytes, file_) == header_bytes);
    return true;
}

void wav_file::note(bool ok) {
    if (!ok && error_ == 0) error_ = errno != 0 ? errno : EIO;
}

bool wav_file::write(const int16_t* samples, size_t frames) {
    if (!file_ || error_ != 0) return false;
    if (frames == 0) return true;
    const size_t count = frames * static_cast<size_t>(channels_);
    bytes_.resize(count * 2);
    for (size_t i = 0; i < count; ++i) put16(&bytes_[i * 2], static_cast<uint16_t>(samples[i]));
    errno = 0;
    note(std::fwrite(bytes_.data(), 1, bytes_.size(), file_) == bytes_.size());
    frames_ += frames;
    return error_ == 0;
}

bool wav_file::finish() {
    if (!file_) return error_ == 0;
    if (seekable_ && error_ == 0) {
        // A RIFF size field is 32 bits; a longer recording keeps the largest size it can state.
        uint64_t bytes = frames_ * static_cast<uint64_t>(channels_) * (bits / 8);
        if (bytes > 0xFFFFFFFFull - 36) bytes = 0xFFFFFFFFull - 36;
        uint8_t header[header_bytes];
        make_header(header, rate_, channels_, static_cast<uint32_t>(bytes));
        errno = 0;
        note(std::fflush(file_) == 0);
        note(std::fseek(file_, 0, SEEK_SET) == 0);
        note(error_ == 0 && std::fwrite(header, 1, header_bytes, file_) == header_bytes);
    }
    errno = 0;
    note(std::fclose(file_) == 0);
    file_ = nullptr;
    return error_ == 0;
}

}  // namespace kit
