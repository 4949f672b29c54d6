// The XM headers read by the kit itself, and the song tried in a child process.
#include "kit/song_check.h"

#include <algorithm>
#include <cstring>
#include <string>


namespace kit {

namespace {

constexpr char signature[] = "Extended Module: ";
constexpr size_t signature_size = sizeof signature - 1;
constexpr int envelope_table_points = 32;   // the library's table of an envelope's points
constexpr int sample_header_bytes = 40;
constexpr uint8_t adpcm_mark = 0xAD;         // sample header's reserved byte: 4-bit packed

uint32_t u8_at(std::span<const uint8_t> b, size_t at) { return at < b.size() ? b[at] : 0; }
uint32_t u16_at(std::span<const uint8_t> b, size_t at) { return u8_at(b, at) | (u8_at(b, at + 1) << 8); }
uint32_t u32_at(std::span<const uint8_t> b, size_t at) { return u16_at(b, at) | (u16_at(b, at + 2) << 16); }

std::string plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "instrument 3 plays as silence", "instruments 3 to 11 play as silence" (numbered from 1,
// as trackers show them).
std::string silent(int first, int last) {
    if (first == last) return "instrument " + std::to_string(first) + " plays as silence";
    return "instruments " + std::to_string(first) + " to " + std::to_string(last) + " play as silence";
}

// Envelope sustain and loop points of an instrument whose header holds them, checked
// against the library's table; "" when they are inside it.
std::string envelope_fault(std::span<const uint8_t> b, size_t header, int number) {
    struct envelope {
        const char* name;
        size_t points, sustain, loop_start, loop_end, type;
    };
    // After the 33-byte start of the header: the 96-byte sample map and two 48-byte point
    // tables, then the counts and the points named.
    const envelope envelopes[] = {{"volume", 225, 227, 228, 229, 233}, {"panning", 226, 230, 231, 232, 234}};
    for (const envelope& e : envelopes) {
        const uint32_t type = u8_at(b, header + e.type);
        const uint32_t points = u8_at(b, header + e.points);
        if ((type & 1) == 0 || points == 0 || points > 12) continue;   // the library leaves it off
        struct named {
            const char* what;
            uint32_t flag, point;
        };
        const named used[] = {{"sustain point", 2, u8_at(b, header + e.sustain)},
                              {"loop start", 4, u8_at(b, header + e.loop_start)},
                              {"loop end", 4, u8_at(b, header + e.loop_end)}};
        for (const named& u : used)
            if ((type & u.flag) != 0 && u.point >= static_cast<uint32_t>(envelope_table_points))
                return "instrument " + std::to_string(number) + "'s " + e.name + " envelope has its " + u.what +
                       " at point " + std::to_string(u.point) + ", past the " +
                       std::to_string(envelope_table_points) + " points an envelope can have";
    }
    return "";
}

}  // namespace

song_check check_song(std::span<const uint8_t> b) {
    song_check out;
    if (b.size() < signature_size || std::memcmp(b.data(), signature, signature_size) != 0) return out;
    out.is_xm = true;
    const uint32_t version = u16_at(b, 58);
    const uint32_t instruments = u16_at(b, 72);
    if (instruments > static_cast<uint32_t>(xm_most_instruments) && instruments <= 255) {
        out.refusal = "its header says " + std::to_string(instruments) + " instruments, more than the " +
                      std::to_string(xm_most_instruments) + " an XM module can have";
        return out;
    }
    // The rest is laid out as version 1.04 has it: patterns, then each instrument with its
    // sample headers and sample data. Other versions are left to the library.
    if (version != 0x0104 || b.size() < 80) return out;
    const uint32_t patterns = u16_at(b, 70);
    uint64_t at = 60 + static_cast<uint64_t>(u32_at(b, 60));
    const uint64_t size = b.size();
    for (uint32_t p = 0; p < patterns; ++p) {
        const uint64_t header = u32_at(b, static_cast<size_t>(std::min(at, size)));
        const uint64_t packed = u16_at(b, static_cast<size_t>(std::min(at + 7, size)));
        const uint64_t end = at + header + packed;
        if (at + 9 > size || end > size) {
            out.shortfall = "the file ends in pattern " + std::to_string(p) + " of " + std::to_string(patterns) +
                            ": the rest of the notes and every instrument are missing";
            return out;
        }
        at = end;
    }
    for (uint32_t i = 0; i < instruments; ++i) {
        const int number = static_cast<int>(i) + 1;
        if (at + 29 > size) {
            out.shortfall = "the file ends before instrument " + std::to_string(number) + " of " +
                            std::to_string(instruments) + ": " + silent(number, static_cast<int>(instruments));
            return out;
        }
        const uint64_t header_size = u32_at(b, static_cast<size_t>(at));
        const uint32_t samples = u16_at(b, static_cast<size_t>(at + 27));
        if (samples > 0 && header_size >= 241 && at + 235 <= size) {
            const std::string fault = envelope_fault(b, static_cast<size_t>(at), number);
            if (!fault.empty()) {
                out.refusal = fault;
                return out;
            }
        }
        const uint64_t headers_end = at + header_size + uint64_t{sample_header_bytes} * samples;
        if (headers_end > size) {
            out.shortfall = "the file ends in the headers of instrument " + std::to_string(number) + " of " +
                            std::to_string(instruments) + ": " + silent(number, static_cast<int>(instruments));
            return out;
        }
        uint64_t data = 0;
        for (uint32_t s = 0; s < samples; ++s) {
            const size_t sample = static_cast<size_t>(at + header_size + uint64_t{sample_header_bytes} * s);
            const uint64_t length = u32_at(b, sample);
            data += u8_at(b, sample + 17) == adpcm_mark ? 16 + (length + 1) / 2 : length;
        }
        if (headers_end + data > size) {
            const uint64_t missing = headers_end + data - size;
            out.shortfall = "the file ends in the sample data of instrument " + std::to_string(number) + " of " +
                            std::to_string(instruments) + ", " + plural(missing, "byte", "bytes") + " short" +
                            (i + 1 < instruments ? "; " + silent(number + 1, static_cast<int>(instruments))
                                                 : std::string());
            return out;
        }
        at = headers_end + data;
    }
    return out;
}

}  // namespace kit
