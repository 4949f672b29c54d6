// The C library of Windows keeps a file's time of last change in whole seconds.
#include "file_time.h"

int64_t modified_ns(const struct stat& st) { return static_cast<int64_t>(st.st_mtime) * 1000000000; }
