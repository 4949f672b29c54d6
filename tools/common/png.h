// A small PNG writer for the tools: 8-bit RGB or palette pictures in one zlib stream.
// A row that repeats the one above it is stored with the "up" filter (all zeros), every
// other row unfiltered: the pictures here are enlarged frames whose rows repeat, and this
// choice costs nothing to make. The output depends only on the pixels, so two runs give
// the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct libdeflate_compressor;

namespace png {

// One thread's encoder: the compressor and the buffers are kept from picture to picture.
class encoder {
public:
    // `level`: libdeflate's compression level (1..12).
    explicit encoder(int level = 6);
    encoder(const encoder&) = delete;
    encoder& operator=(const encoder&) = delete;
    ~encoder();

    // The whole file for a width x height picture of rgb triples (row-major).
    const std::vector<uint8_t>& rgb(int width, int height, const uint8_t* rgb);
    // The whole file for a width x height picture of palette indices (row-major, one byte a
    // pixel); `palette` holds `colours` rgb triples (1..256), every index is below colours.
    const std::vector<uint8_t>& indexed(int width, int height, const uint8_t* index, const uint8_t* palette,
                                        int colours);

private:
    void begin(int width, int height, int colour_type);
    void pixels(const uint8_t* rows, size_t row_bytes, int height);
    void chunk_from(size_t start);

    libdeflate_compressor* packer_ = nullptr;
    std::vector<uint8_t> raw_;   // filtered rows, as compressed
    std::vector<uint8_t> out_;   // the file
};

// The whole file for a width x height picture of rgb triples (row-major, 3 bytes a pixel).
std::vector<uint8_t> encode_rgb(int width, int height, const std::vector<uint8_t>& rgb);

// Writes encode_rgb's result to path, whole or not at all (see out_file); false with
// `error` (naming the file and the reason) when it cannot be written.
bool write_rgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
               std::string* error = nullptr);

// Writes bytes to path, whole or not at all (see out_file); false with `error` (naming the
// file and the reason) when it cannot be written.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr);

}  // namespace png
