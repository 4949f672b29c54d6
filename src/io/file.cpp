// `file`: an unbuffered, read-only handle over the system's open/read/close. Bytes arrive
// exactly as stored; there is no line-end translation.
#include "io/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

file::file(const char* name_) {
    if (name_ == nullptr) return;
    std::strncpy(name, name_, sizeof name - 1);
    name[sizeof name - 1] = '\0';
    // Read-only, so data files marked read-only load too.
    handle = ::open(name_, O_RDONLY | O_CLOEXEC);
}

file::~file() {
    if (handle != -1) ::close(handle);
}

int32_t file::read(void* buffer, int32_t count) {
    if (handle == -1 || count < 0) return -1;
    ssize_t got;
    do {
        got = ::read(handle, buffer, static_cast<size_t>(count));
    } while (got == -1 && errno == EINTR);
    return static_cast<int32_t>(got);
}

file_bytes read_file(const char* name, size_t limit) {
    file_bytes result;
    file f(name);
    if (f.handle < 0) {
        result.failure = {name, errno};
        return result;
    }
    constexpr size_t chunk = 65536;
    while (result.bytes.size() < limit) {
        const size_t had = result.bytes.size();
        const size_t want = std::min(chunk, limit - had);
        result.bytes.resize(had + want);
        const int32_t got = f.read(result.bytes.data() + had, static_cast<int32_t>(want));
        if (got < 0) {
            result.failure = {name, errno};
            result.bytes.resize(had);
            return result;
        }
        result.bytes.resize(had + static_cast<size_t>(got));
        if (got == 0) break;
    }
    return result;
}
