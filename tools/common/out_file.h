// Output files of the importers, written whole or not at all: the bytes go to a temporary
// name beside the target, which is renamed over it once everything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace out_file {

// A file written to a temporary name and not yet in place.
struct staged {
    std::string target;
    std::string temporary;
};

// Writes `bytes` to a new temporary file beside `target`. On failure says why in `error`
// (naming `target`) and leaves nothing behind.
bool stage(const std::string& target, const std::vector<uint8_t>& bytes, staged& out, std::string& error);

// Renames every staged file onto its target; on failure removes what is left of them.
bool commit(std::vector<staged>& files, std::string& error);

// Removes the temporary files (after a failure elsewhere).
void discard(std::vector<staged>& files);

// stage + commit for one file.
bool write(const std::string& target, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace out_file
