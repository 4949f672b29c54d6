// The free space of a folder's drive, the one thing the tools ask statvfs, answered by
// GetDiskFreeSpaceExW (posix_names.cpp).
#pragma once

struct statvfs {
    unsigned long long f_bavail;   // free blocks for us
    unsigned long long f_frsize;   // bytes a block (1 here)
};

#ifdef __cplusplus
extern "C" {
#endif
int win_statvfs(const char* path, struct statvfs* out);
#ifdef __cplusplus
}
#endif
#define statvfs(path, out) win_statvfs(path, out)
