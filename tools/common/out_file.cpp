// Staged writes: mkstemp beside the target, write, close, rename.
#include "out_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace out_file {

bool stage(const std::string& target, const std::vector<uint8_t>& bytes, staged& out, std::string& error) {
    std::string name = target + ".tmp-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write \"" + target + "\": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write \"" + target + "\": " + std::strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            unlink(name.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp makes the file private; an output is an ordinary file.
    fchmod(fd, 0644);
    if (close(fd) != 0) {
        error = "cannot write \"" + target + "\": " + std::strerror(errno);
        unlink(name.c_str());
        return false;
    }
    out = {target, name};
    return true;
}

bool commit(std::vector<staged>& files, std::string& error) {
    for (size_t i = 0; i < files.size(); ++i) {
        if (std::rename(files[i].temporary.c_str(), files[i].target.c_str()) != 0) {
            error = "cannot write \"" + files[i].target + "\": " + std::strerror(errno);
            // The ones already in place stay a set only together: take them back out.
            for (size_t j = 0; j < i; ++j) unlink(files[j].target.c_str());
            for (size_t j = i; j < files.size(); ++j) unlink(files[j].temporary.c_str());
            files.clear();
            return false;
        }
    }
    files.clear();
    return true;
}

void discard(std::vector<staged>& files) {
    for (const staged& f : files) unlink(f.temporary.c_str());
    files.clear();
}

bool write(const std::string& target, const std::vector<uint8_t>& bytes, std::string& error) {
    std::vector<staged> files(1);
    if (!stage(target, bytes, files[0], error)) return false;
    return commit(files, error);
}

}  // namespace out_file
