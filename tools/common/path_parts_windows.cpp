// Windows paths: '\' or '/' between names, and maybe a drive's letter first ("C:\x" is x
// in the drive's root, "C:x" x in the drive's current folder).
#include "path_parts.h"

namespace path_parts {

namespace {

// Where the names start: after "X:".
size_t names_start(const std::string& path) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive ? 2 : 0;
}

}  // namespace

std::string folder_of(const std::string& path) {
    const size_t start = names_start(path);
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos || slash < start) return start == 0 ? "." : path.substr(0, start) + ".";
    // The root keeps its separator: "C:\" and "\", not "C:" (the drive's current folder).
    return slash == start ? path.substr(0, slash + 1) : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t start = names_start(path);
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos || slash < start ? path.substr(start) : path.substr(slash + 1);
}

}  // namespace path_parts
