// A file's time of last change from its stat record, in nanoseconds, as finely as the
// system keeps it: the system's side (file_time.cpp, file_time_windows.cpp).
#pragma once

#include <sys/stat.h>

#include <cstdint>

int64_t modified_ns(const struct stat& st);
