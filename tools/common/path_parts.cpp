/*
 * Splits a path at its last '/': "a/b.png" gives "a" and "b.png", "/x" gives "/" and "x", and "a/"
 * an empty name.
 */
#include "path_parts.h"

namespace path_parts {

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace path_parts
