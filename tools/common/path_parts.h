// A path's folder and last name, as the system's paths are written: the system's side
// (path_parts.cpp: names split at '/'; path_parts_windows.cpp: at '/' or '\', after a
// drive's letter).
#pragma once

#include <string>

namespace path_parts {

// The folder holding `path` ("." for a bare name); joined with "/" and a name it names a
// file beside `path`.
std::string folder_of(const std::string& path);
// The last name of `path`.
std::string base_of(const std::string& path);

}  // namespace path_parts
