// `file`: one unbuffered read-only file handle, read from its start.
#pragma once

#include <cstdint>

class file {
public:
    explicit file(const char* name);
    ~file();
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    // Bytes read (0 at the end), or -1 on error, also when the open failed.
    int32_t read(void* buffer, int32_t count);

    int32_t handle = -1;
    char name[128] = {};
};
