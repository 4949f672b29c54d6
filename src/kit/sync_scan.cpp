// Reading the W commands out of an XM file's packed pattern data, following the same
// layout rules as the playback library so that (pattern, row, channel) name the same cells
// in both.
#include "kit/sync_scan.h"

#include <cstring>

namespace kit {

namespace {

// Little-endian reads where everything past the end of the buffer reads as zero.
struct bytes {
    const uint8_t* data;
    size_t size;

    uint8_t u8(uint64_t at) const { return at < size ? data[at] : 0; }
    uint16_t u16(uint64_t at) const { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); }
    uint32_t u32(uint64_t at) const {
        return static_cast<uint32_t>(u16(at)) | (static_cast<uint32_t>(u16(at + 2)) << 16);
    }
};

constexpr uint8_t packed_cell = 0x80;
constexpr uint8_t note_follows = 0x01, instrument_follows = 0x02, volume_follows = 0x04,
                  effect_follows = 0x08, param_follows = 0x10;
constexpr int max_channels = 64;
constexpr int max_patterns = 256;
constexpr int max_rows = 256;
constexpr int instrument_header_bytes = 29;
constexpr int max_samples_per_instrument = 32;
constexpr int sample_header_bytes = 40;

// Versions 1.02 and 1.03 store the instruments (headers only) before the patterns.
// Returns false when the instrument headers are cut short or make no sense.
bool skip_old_instruments(const bytes& in, int instruments, uint64_t& pos) {
    for (int i = 0; i < instruments; ++i) {
        if (pos + instrument_header_bytes + 4 > in.size) return false;
        uint32_t header_size = in.u32(pos);
        uint16_t samples = in.u16(pos + 27);
        uint32_t sample_header_size = in.u32(pos + 29);
        if (header_size < instrument_header_bytes) return false;
        if (samples > max_samples_per_instrument || (samples > 0 && sample_header_size > 0x100)) return false;
        pos += header_size;
        if (samples > 0) pos += static_cast<uint64_t>(sample_header_bytes) * samples;
    }
    return true;
}

}  // namespace

std::vector<sync_event> scan_syncs(const uint8_t* data, size_t size) {
    std::vector<sync_event> found;
    static const char signature[] = "Extended Module: ";
    constexpr size_t fixed_header = 80;
    if (data == nullptr || size < fixed_header || std::memcmp(data, signature, 17) != 0) return found;

    const bytes in{data, size};
    const uint16_t version = in.u16(58);
    const uint32_t header_size = in.u32(60);
    const int channels = in.u16(68);
    const int patterns = in.u16(70);
    const int instruments = in.u16(72);
    if (channels > max_channels || patterns > max_patterns) return found;
    if (header_size < 0x14 || header_size - 0x14 > 256) return found;

    const bool old_layout = version <= 0x0103;
    const bool short_pattern_header = version <= 0x0102;   // 8-bit row count, 8-byte header
    uint64_t pos = 60 + static_cast<uint64_t>(header_size);
    if (old_layout && !skip_old_instruments(in, instruments, pos)) return found;

    const uint32_t head_bytes = short_pattern_header ? 8 : 9;
    for (int pattern = 0; pattern < patterns; ++pattern) {
        if (pos + head_bytes > size) break;
        const uint32_t length = in.u32(pos);
        const int rows_stored = short_pattern_header ? in.u8(pos + 5) + 1 : in.u16(pos + 5);
        const uint16_t data_size = short_pattern_header ? in.u16(pos + 6) : in.u16(pos + 7);
        if (rows_stored > max_rows || length < head_bytes) break;
        const int rows = rows_stored == 0 ? max_rows : rows_stored;
        const uint64_t cells_at = pos + length;
        if (cells_at > size) break;

        // The cells are read from exactly data_size bytes; running out of them means the
        // pattern (and so the whole file) is broken.
        uint64_t p = cells_at;
        int32_t left = data_size;
        bool broken = false;
        for (int row = 0; row < rows && data_size != 0 && !broken; ++row) {
            for (int channel = 0; channel < channels; ++channel) {
                if (--left < 0) { broken = true; break; }
                uint8_t b = in.u8(p++);
                uint8_t effect = 0, param = 0;
                if (b & packed_cell) {
                    for (uint8_t flag : {note_follows, instrument_follows, volume_follows}) {
                        if (!(b & flag)) continue;
                        if (--left < 0) { broken = true; break; }
                        ++p;
                    }
                    if (broken) break;
                    if (b & effect_follows) {
                        if (--left < 0) { broken = true; break; }
                        effect = in.u8(p++);
                    }
                    if (b & param_follows) {
                        if (--left < 0) { broken = true; break; }
                        param = in.u8(p++);
                    }
                } else {
                    left -= 4;
                    if (left < 0) { broken = true; break; }
                    effect = in.u8(p + 2);
                    param = in.u8(p + 3);
                    p += 4;
                }
                if (effect == sync_effect)
                    found.push_back({static_cast<uint16_t>(pattern), static_cast<uint16_t>(row),
                                     static_cast<uint16_t>(channel), param});
            }
        }
        if (broken) break;
        pos = cells_at + data_size;
    }
    return found;
}

}  // namespace kit
