/*
 * Joins whole seconds and nanoseconds into one 64-bit count.
 */
#include "file_time.h"

int64_t modified_ns(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
