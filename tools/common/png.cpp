// PNG encoding: signature, IHDR, PLTE for palette pictures, one IDAT, IEND. libdeflate
// makes the zlib stream: for these pictures it is several times faster than zlib at the
// same size of file, and it takes the whole buffer at once, which is all a picture needs.
#include "png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <libdeflate.h>
#include <new>
#include <zlib.h>

#include "out_file.h"

namespace png {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void set32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

// A chunk's length and type; its data follows, then chunk_from() closes it.
size_t open_chunk(std::vector<uint8_t>& out, const char type[4]) {
    put32(out, 0);
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    return start;
}

}  // namespace

encoder::encoder(int level) : packer_(libdeflate_alloc_compressor(level)) {
    if (!packer_) throw std::bad_alloc();
}

encoder::~encoder() { libdeflate_free_compressor(packer_); }

void encoder::chunk_from(size_t start) {
    const size_t data = out_.size() - start - 4;
    set32(out_.data() + start - 4, static_cast<uint32_t>(data));
    const uLong crc = crc32(0L, out_.data() + start, static_cast<uInt>(out_.size() - start));
    put32(out_, static_cast<uint32_t>(crc));
}

void encoder::begin(int width, int height, int colour_type) {
    out_.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    const size_t start = open_chunk(out_, "IHDR");
    put32(out_, static_cast<uint32_t>(width));
    put32(out_, static_cast<uint32_t>(height));
    // 8 bits, the colour type, deflate, adaptive filtering, no interlace.
    out_.insert(out_.end(), {8, static_cast<uint8_t>(colour_type), 0, 0, 0});
    chunk_from(start);
}

void encoder::pixels(const uint8_t* rows, size_t row_bytes, int height) {
    raw_.resize((row_bytes + 1) * static_cast<size_t>(height));
    uint8_t* to = raw_.data();
    const uint8_t* above = nullptr;
    for (int y = 0; y < height; ++y, rows += row_bytes, to += row_bytes + 1) {
        if (above && std::memcmp(rows, above, row_bytes) == 0) {
            to[0] = 2;   // up: each byte less the one above, all zero
            std::memset(to + 1, 0, row_bytes);
        } else {
            to[0] = 0;
            std::memcpy(to + 1, rows, row_bytes);
        }
        above = rows;
    }
    const size_t start = open_chunk(out_, "IDAT");
    const size_t bound = libdeflate_zlib_compress_bound(packer_, raw_.size());
    out_.resize(out_.size() + bound);
    const size_t packed = libdeflate_zlib_compress(packer_, raw_.data(), raw_.size(), out_.data() + start + 4, bound);
    out_.resize(start + 4 + packed);
    chunk_from(start);
    chunk_from(open_chunk(out_, "IEND"));
}

const std::vector<uint8_t>& encoder::rgb(int width, int height, const uint8_t* rgb) {
    begin(width, height, 2);
    pixels(rgb, static_cast<size_t>(width) * 3, height);
    return out_;
}

const std::vector<uint8_t>& encoder::indexed(int width, int height, const uint8_t* index, const uint8_t* palette,
                                             int colours) {
    begin(width, height, 3);
    const size_t start = open_chunk(out_, "PLTE");
    out_.insert(out_.end(), palette, palette + static_cast<size_t>(colours) * 3);
    chunk_from(start);
    pixels(index, static_cast<size_t>(width), height);
    return out_;
}

std::vector<uint8_t> encode_rgb(int width, int height, const std::vector<uint8_t>& rgb) {
    encoder e(12);
    return e.rgb(width, height, rgb.data());
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    // Under a temporary name, renamed once whole: a frame is never left cut short.
    std::string why;
    const bool ok = out_file::write(path, bytes, why);
    if (!ok && error) *error = why;
    return ok;
}

bool write_rgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb, std::string* error) {
    return write_file(path, encode_rgb(width, height, rgb), error);
}

}  // namespace png
