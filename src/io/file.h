// `file`: one unbuffered read-only file handle, read from its start; and the whole-file
// read that every loader's caller goes through. Only regular files are read: a named pipe
// would wait for a writer for ever, and a device such as /dev/zero never ends.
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
    // Why a name that opened is not read: "it is a named pipe, not a regular file"; "" for
    // a regular file (or a folder, whose read fails with the system's reason).
    std::string refusal;
    int64_t size = -1;   // the file's size when it opened
};

// A file that could not be opened or read: its name and the system's reason (an errno), or
// a reason of our own.
struct read_failure {
    std::string name;
    int reason = 0;
    std::string detail;   // set instead of `reason` for a file refused here
    explicit operator bool() const { return reason != 0 || !detail.empty(); }
    // The reason in words: the system's, or ours.
    std::string why() const;
};

// The most read of a data file whose whole contents are wanted, unless the caller says
// otherwise: far above any real data file (docs/formats.md, Limits).
constexpr size_t whole_file_limit = size_t{256} << 20;

// The bytes of a file from its start, at most `limit` of them; a short file is not a
// failure. `failure` is set when the file cannot be opened or a read fails (a directory
// opens but cannot be read), when it is not a regular file, and when it holds more than
// `largest` bytes (which a `limit` below it never reads).
struct file_bytes {
    std::vector<uint8_t> bytes;
    read_failure failure;
};
file_bytes read_file(const char* name, size_t limit = SIZE_MAX, size_t largest = whole_file_limit);

// "12.5 MiB", "800 bytes": a size for a message.
std::string size_words(uint64_t bytes);
