// Cutting a stretch out of a 16-bit PCM WAV file: the sound of a range of video frames.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

// Copies sample frames [first, first + count) of `from` (clamped to what it holds) into a
// new WAV file `to` with the same format. False with `error` set when `from` is not a
// 16-bit PCM WAV file or a file cannot be read or written.
bool cut_wav(const std::string& from, const std::string& to, uint64_t first, uint64_t count,
             std::string& error);

}  // namespace capture
