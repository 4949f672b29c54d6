// A small PNG writer for the tools: 8-bit RGB pictures, one zlib stream, no filtering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace png {

// The whole file for a width x height picture of rgb triples (row-major, 3 bytes a pixel).
std::vector<uint8_t> encode_rgb(int width, int height, const std::vector<uint8_t>& rgb);

// Writes encode_rgb's result to path, whole or not at all (see out_file); false with
// `error` (naming the file and the reason) when it cannot be written.
bool write_rgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
               std::string* error = nullptr);

}  // namespace png
