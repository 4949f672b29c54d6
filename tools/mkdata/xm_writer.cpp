// The XM writer: header, order list, packed patterns, instrument and sample headers and
// delta-coded sample data, in the layout of version 1.04 of the format (patterns before
// instruments, every sample's data right after its instrument's headers).
#include "xm_writer.h"

#include <algorithm>
#include <cstddef>

namespace xm {

namespace {

// Little-endian output into a growing byte vector.
class out {
public:
    explicit out(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    void u8(unsigned v) { bytes_.push_back(static_cast<uint8_t>(v & 0xFF)); }
    void u16(unsigned v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // A fixed-size text field: cut to size, padded with zero bytes.
    void text(const std::string& s, size_t size) {
        for (size_t i = 0; i < size; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    void zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }

    size_t size() const { return bytes_.size(); }
    void put_u16_at(size_t at, unsigned v) {
        bytes_[at] = static_cast<uint8_t>(v & 0xFF);
        bytes_[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }

private:
    std::vector<uint8_t>& bytes_;
};

constexpr size_t header_size_field = 276;       // from the header size field to the end of the order table
constexpr uint32_t pattern_header_size = 9;
constexpr uint32_t instrument_header_size = 263; // with the sample-map part present
constexpr uint32_t bare_instrument_header_size = 29;
constexpr uint32_t sample_header_size = 40;
constexpr size_t max_orders = 256;
constexpr size_t max_envelope_points = 12;

// Packed cell: a byte with bit 7 set says which of the five fields follow; a cell with
// all five present is stored plain (its note byte never has bit 7 set).
void write_cell(out& o, const cell& c) {
    const bool has[5] = {c.note != 0, c.instrument != 0, c.volume != 0, c.effect != 0, c.param != 0};
    const uint8_t field[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    if (has[0] && has[1] && has[2] && has[3] && has[4]) {
        for (uint8_t f : field) o.u8(f);
        return;
    }
    unsigned flags = 0x80;
    for (int i = 0; i < 5; ++i)
        if (has[i]) flags |= 1u << i;
    o.u8(flags);
    for (int i = 0; i < 5; ++i)
        if (has[i]) o.u8(field[i]);
}

void write_pattern(out& o, const pattern& p, int channels) {
    o.u32(pattern_header_size);
    o.u8(0);  // packing type
    o.u16(static_cast<unsigned>(p.rows));
    const size_t size_at = o.size();
    o.u16(0);  // packed size, filled in below
    const size_t start = o.size();
    const size_t cells = static_cast<size_t>(p.rows) * static_cast<size_t>(channels);
    const cell empty{};
    for (size_t i = 0; i < cells; ++i) write_cell(o, i < p.cells.size() ? p.cells[i] : empty);
    o.put_u16_at(size_at, static_cast<unsigned>(o.size() - start));
}

// Samples are stored as differences from the previous value, wrapping in the sample's width.
void write_sample_data(out& o, const sample& s) {
    if (s.sixteen_bit) {
        uint16_t previous = 0;
        for (int16_t v : s.data) {
            const uint16_t now = static_cast<uint16_t>(v);
            o.u16(static_cast<uint16_t>(now - previous));
            previous = now;
        }
    } else {
        uint8_t previous = 0;
        for (int16_t v : s.data) {
            const uint8_t now = static_cast<uint8_t>(v);
            o.u8(static_cast<uint8_t>(now - previous));
            previous = now;
        }
    }
}

void write_sample_header(out& o, const sample& s) {
    const uint32_t width = s.sixteen_bit ? 2 : 1;
    o.u32(static_cast<uint32_t>(s.data.size()) * width);
    o.u32(s.loop_length ? s.loop_start * width : 0);
    o.u32(s.loop_length * width);
    o.u8(std::min<unsigned>(s.volume, 64));
    o.u8(static_cast<uint8_t>(s.finetune));
    unsigned type = s.loop_length ? (s.ping_pong ? 2u : 1u) : 0u;
    if (s.sixteen_bit) type |= 0x10;
    o.u8(type);
    o.u8(s.panning);
    o.u8(static_cast<uint8_t>(s.relative_note));
    o.u8(0);  // reserved
    o.text(s.name, 22);
}

void write_instrument(out& o, const instrument& in) {
    const size_t samples = in.samples.size();
    o.u32(samples ? instrument_header_size : bare_instrument_header_size);
    o.text(in.name, 22);
    o.u8(0);  // type
    o.u16(static_cast<unsigned>(samples));
    if (samples == 0) return;

    o.u32(sample_header_size);
    for (uint8_t k : in.keymap) o.u8(k);

    const size_t points = std::min(in.volume_envelope.size(), max_envelope_points);
    for (size_t i = 0; i < max_envelope_points; ++i) {
        o.u16(i < points ? in.volume_envelope[i].tick : 0);
        o.u16(i < points ? in.volume_envelope[i].value : 0);
    }
    o.zeros(max_envelope_points * 4);  // panning envelope, unused
    o.u8(static_cast<unsigned>(points));
    o.u8(0);
    const bool sustain = in.sustain_point >= 0;
    const bool loop = in.volume_loop_start >= 0 && in.volume_loop_end >= in.volume_loop_start;
    o.u8(sustain ? static_cast<unsigned>(in.sustain_point) : 0);
    o.u8(loop ? static_cast<unsigned>(in.volume_loop_start) : 0);
    o.u8(loop ? static_cast<unsigned>(in.volume_loop_end) : 0);
    o.zeros(3);  // panning sustain and loop
    unsigned volume_type = 0;
    if (points) volume_type = 1 | (sustain ? 2u : 0u) | (loop ? 4u : 0u);
    o.u8(volume_type);
    o.u8(0);  // panning envelope off
    o.u8(in.vibrato_type);
    o.u8(in.vibrato_sweep);
    o.u8(in.vibrato_depth);
    o.u8(in.vibrato_rate);
    o.u16(in.fadeout);
    o.zeros(22);  // reserved

    for (const sample& s : in.samples) write_sample_header(o, s);
    for (const sample& s : in.samples) write_sample_data(o, s);
}

}  // namespace

std::vector<uint8_t> write(const module& m) {
    std::vector<uint8_t> bytes;
    out o(bytes);
    o.text("Extended Module: ", 17);
    o.text(m.name, 20);
    o.u8(0x1A);
    o.text("FastTracker v2.00", 20);
    o.u16(0x0104);
    o.u32(header_size_field);
    const size_t orders = std::min(m.orders.size(), max_orders);
    o.u16(static_cast<unsigned>(orders));
    o.u16(static_cast<unsigned>(m.restart));
    o.u16(static_cast<unsigned>(m.channels));
    o.u16(static_cast<unsigned>(m.patterns.size()));
    o.u16(static_cast<unsigned>(m.instruments.size()));
    o.u16(m.linear_frequencies ? 1 : 0);
    o.u16(static_cast<unsigned>(m.speed));
    o.u16(static_cast<unsigned>(m.bpm));
    for (size_t i = 0; i < max_orders; ++i) o.u8(i < orders ? m.orders[i] : 0);

    for (const pattern& p : m.patterns) write_pattern(o, p, m.channels);
    for (const instrument& in : m.instruments) write_instrument(o, in);
    return bytes;
}

}  // namespace xm
