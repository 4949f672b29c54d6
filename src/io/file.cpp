// `file`: an unbuffered, read-only handle over the system's open/read/close. Bytes arrive
// exactly as stored; there is no line-end translation.
#include "io/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Called for what is neither a regular file nor a directory; the words are set into the
// constructor's refusal message.
const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

}  // namespace

file::file(const char* name_) {
    if (name_ == nullptr) return;
    // Only this stored copy is cut, to 127 characters; the open below uses the full name.
    std::strncpy(name, name_, sizeof name - 1);
    name[sizeof name - 1] = '\0';
    // Read-only, so data files marked read-only load too; without waiting, so that opening
    // a named pipe does not wait for a writer before it can be refused.
    handle = ::open(name_, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle == -1) return;
    struct stat st {};
    if (fstat(handle, &st) == 0) {
        // A directory passes here on purpose: its first read fails and supplies the system's own
        // reason.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            refusal = std::string("it is ") + kind_of(st.st_mode) + ", not a regular file";
            ::close(handle);
            handle = -1;
            // Zero leaves read_file no system reason to record, so the refusal text alone explains
            // the failure.
            errno = 0;
            return;
        }
        size = static_cast<int64_t>(st.st_size);
    }
    // Non-blocking mode was wanted only for the open; the other status flags are kept as they
    // were.
    const int flags = fcntl(handle, F_GETFL);
    if (flags != -1) fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
}

file::~file() {
    if (handle != -1) ::close(handle);
}

// A negative count is turned away because the cast to size_t would make it huge. A read
// interrupted by a signal before any byte arrived is started again.
int32_t file::read(void* buffer, int32_t count) {
    if (handle == -1 || count < 0) return -1;
    ssize_t got;
    do {
        got = ::read(handle, buffer, static_cast<size_t>(count));
    } while (got == -1 && errno == EINTR);
    return static_cast<int32_t>(got);
}

std::string read_failure::why() const {
    if (!detail.empty()) return detail;
    return std::strerror(reason);
}

std::string size_words(uint64_t bytes) {
    char text[64];
    if (bytes < 1024 * 1024) std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// Grows the buffer a chunk at a time and trims it to what arrived, so a short read just leads to
// another and only a read of 0 bytes means the end.
file_bytes read_file(const char* name, size_t limit, size_t largest) {
    file_bytes result;
    file f(name);
    if (f.handle < 0) {
        result.failure = {name, errno, f.refusal};
        return result;
    }
    const auto too_big = [&](uint64_t size) {
        result.failure = {name, 0, "it is " + size_words(size) + ", more than the " + size_words(largest) +
                                       " such a file may be"};
        result.bytes.clear();
        result.bytes.shrink_to_fit();
    };
    // A caller whose limit is within `largest` wants only a beginning: with limit 16, a 300 MiB
    // file yields its first 16 bytes and no failure.
    if (limit > largest && f.size > 0 && static_cast<uint64_t>(f.size) > largest) {
        too_big(static_cast<uint64_t>(f.size));
        return result;
    }
    constexpr size_t chunk = 65536;
    while (result.bytes.size() < limit) {
        const size_t had = result.bytes.size();
        if (had > largest) {   // a file that grew while it was read
            too_big(had);
            return result;
        }
        const size_t want = std::min(chunk, limit - had);
        result.bytes.resize(had + want);
        const int32_t got = f.read(result.bytes.data() + had, static_cast<int32_t>(want));
        if (got < 0) {
            result.failure = {name, errno, {}};
            // Bytes from earlier chunks stay in the result beside the failure.
            result.bytes.resize(had);
            return result;
        }
        result.bytes.resize(had + static_cast<size_t>(got));
        if (got == 0) break;
    }
    return result;
}
