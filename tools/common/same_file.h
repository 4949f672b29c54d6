// Whether two names on a tool's command line are one file: an output must never be the
// input, nor two outputs one file.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

// The same path once made absolute, or, where both exist, one file under two names (a link).
inline bool same_file(const std::string& a, const std::string& b) {
    std::error_code e1, e2;
    const auto pa = std::filesystem::absolute(a, e1).lexically_normal();
    const auto pb = std::filesystem::absolute(b, e2).lexically_normal();
    if (!e1 && !e2 && pa == pb) return true;
    std::error_code e3;
    return std::filesystem::exists(a, e3) && std::filesystem::exists(b, e3) && std::filesystem::equivalent(a, b, e3);
}
