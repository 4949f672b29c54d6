// A number given on a tool's command line: the whole argument must read as one.
#pragma once

#include <cstdlib>

inline bool arg_number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0;
}
