// `file`: one unbuffered read-only file handle, read from its start; and the whole-file
// read that every loader's caller goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// A file that could not be opened or read: its name and the system's reason (an errno).
struct read_failure {
    std::string name;
    int reason = 0;
    explicit operator bool() const { return reason != 0; }
};

// The bytes of a file from its start, at most `limit` of them; a short file is not a
// failure. `failure` is set when the file cannot be opened or a read fails (a directory
// opens but cannot be read).
struct file_bytes {
    std::vector<uint8_t> bytes;
    read_failure failure;
};
file_bytes read_file(const char* name, size_t limit = SIZE_MAX);
