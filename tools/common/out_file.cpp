// Outputs written whole: links followed, devices written as they stand, regular files made
// under a temporary name (mkstemps beside the target) and renamed over it.
#include "out_file.h"
#include "file_time.h"
#include "path_parts.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace out_file {

namespace {

std::string cannot(const std::string& target, const std::string& why) {
    return "cannot write \"" + target + "\": " + why;
}
std::string cannot(const std::string& target, int err) { return cannot(target, std::strerror(err)); }

using path_parts::base_of;
using path_parts::folder_of;

int64_t mtime_of(const struct stat& st) { return modified_ns(st); }

// The temporary names not yet committed, for the ways out that skip destructors.
std::mutex registry_lock;
std::vector<std::string>& registry() {
    static std::vector<std::string>* names = new std::vector<std::string>;   // outlives atexit
    return *names;
}
// Once the process has started removing them, no new one is made (a writer thread that
// still runs while the process exits).
bool registry_closed = false;

// Makes a new temporary file from the mkstemps pattern `name` and puts it on the list,
// both under the list's lock, so that a process on its way out removes every one made.
// Returns the descriptor (or -1, errno set, ECANCELED once the list is closed) and the
// file's place in the list (from 1).
int make_listed(std::string& name, int suffix, size_t& slot) {
    std::lock_guard<std::mutex> hold(registry_lock);
    if (registry_closed) {
        errno = ECANCELED;
        return -1;
    }
    const int fd = mkstemps(name.data(), suffix);
    if (fd < 0) return -1;
    registry().push_back(name);
    slot = registry().size();
    return fd;
}
void unregister(size_t slot) {
    if (slot == 0) return;
    std::lock_guard<std::mutex> hold(registry_lock);
    registry()[slot - 1].clear();
}

}  // namespace

bool resolve(const std::string& target, bool no_clobber, std::string& final_path, kind& how, std::string& error) {
    if (target.empty()) {
        error = "an output needs a name";
        return false;
    }
    // Whatever the name leads to: a device or FIFO is written as the name stands (also
    // through links whose text is no path, such as /dev/stdout on a pipe).
    struct stat end {};
    if (stat(target.c_str(), &end) == 0 && (S_ISCHR(end.st_mode) || S_ISBLK(end.st_mode) || S_ISFIFO(end.st_mode))) {
        final_path = target;
        how = kind::direct;
        return true;
    }
    std::string path = target;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = cannot(target, errno);
                return false;
            }
            how = kind::file;   // a new file (also the missing end of a link)
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            if (links >= 40) {
                error = cannot(target, ELOOP);
                return false;
            }
            std::vector<char> text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
            const ssize_t n = readlink(path.c_str(), text.data(), text.size());
            if (n < 0 || static_cast<size_t>(n) >= text.size()) {
                error = cannot(target, n < 0 ? errno : ENAMETOOLONG);
                return false;
            }
            const std::string to(text.data(), static_cast<size_t>(n));
            path = !to.empty() && to[0] == '/' ? to : folder_of(path) + "/" + to;
            continue;
        }
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) {
            how = kind::direct;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            error = cannot(target, "it is a folder");
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = cannot(target, "it is not a file, a device or a FIFO");
            return false;
        }
        if (no_clobber) {
            error = "\"" + target + "\" exists; --no-clobber keeps it";
            return false;
        }
        how = kind::file;
        break;
    }
    final_path = path;
    return true;
}

bool output::open(const std::string& target, bool no_clobber, std::string& error, bool keep_open,
                  const std::string& ending) {
    discard();
    target_ = target;
    no_clobber_ = no_clobber;
    written_ = 0;
    if (!resolve(target, no_clobber, final_, how_, error)) return false;
    if (how_ == kind::direct) {
        if (keep_open) {
            fd_ = ::open(final_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0) {
                error = cannot(target, errno);
                return false;
            }
        }
        open_ = true;
        return true;
    }
    struct stat st {};
    existed_ = stat(final_.c_str(), &st) == 0;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    mtime_ns_ = existed_ ? mtime_of(st) : 0;
    // Hidden beside the target, with the process in the name (for whoever finds one left).
    temporary_ = folder_of(final_) + "/." + base_of(final_) + ".tmp" + std::to_string(getpid()) + "-XXXXXX" + ending;
    fd_ = make_listed(temporary_, static_cast<int>(ending.size()), registered_);
    if (fd_ < 0) {
        error = cannot(target, errno);
        temporary_.clear();
        return false;
    }
    // mkstemp makes the file private; an output gets the mode of the file it replaces, or
    // that of a new file.
    mode_t mode = 0;
    if (existed_) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd_, mode);
    if (!keep_open) {
        ::close(fd_);
        fd_ = -1;
    }
    open_ = true;
    return true;
}

bool output::write(const void* data, size_t size, std::string& error) {
    if (fd_ < 0) {
        error = cannot(target_, EBADF);
        return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int reason = n < 0 ? errno : ENOSPC;
            // What was written of this record is taken back where the file allows it.
            if (how_ == kind::file && done > 0) {
                const int ignored = ftruncate(fd_, static_cast<off_t>(written_));
                (void)ignored;
            }
            error = cannot(target_, reason);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    written_ += size;
    return true;
}

bool output::commit(std::string& error, std::string* note) {
    if (!open_) {
        error = cannot(target_, EBADF);
        return false;
    }
    if (fd_ >= 0) {
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) {
            error = cannot(target_, errno);
            discard();
            return false;
        }
    }
    open_ = false;
    if (how_ == kind::direct) return true;

    struct stat st {};
    const bool exists = stat(final_.c_str(), &st) == 0;
    const bool changed = exists != existed_ || (exists && (st.st_dev != dev_ || st.st_ino != ino_ || mtime_of(st) != mtime_ns_));
    if (no_clobber_) {
        // Only where nothing is: a file made meanwhile by another program stays.
        if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE) != 0) {
            const int reason = errno;
            unlink(temporary_.c_str());
            unregister(registered_);
            temporary_.clear();
            error = reason == EEXIST ? "\"" + target_ + "\" was made by another program while this one ran; "
                                       "--no-clobber keeps it"
                                     : cannot(target_, reason);
            return false;
        }
    } else if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        const int reason = errno;
        unlink(temporary_.c_str());
        unregister(registered_);
        temporary_.clear();
        error = cannot(target_, reason);
        return false;
    }
    unregister(registered_);
    registered_ = 0;
    temporary_.clear();
    if (note && changed)
        *note = "\"" + target_ + "\" was " + (existed_ ? "replaced" : "made") +
                " by another program while this one ran; this run's file, whole, now replaces it";
    return true;
}

void output::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    unregister(registered_);
    registered_ = 0;
    open_ = false;
}

std::vector<std::string> remove_stale(const std::string& target) {
    std::vector<std::string> said;
    std::string final_path;
    kind how = kind::file;
    std::string error;
    if (!resolve(target, false, final_path, how, error) || how != kind::file) return said;
    const std::string folder = folder_of(final_path);
    std::string prefix = ".";
    prefix += base_of(final_path);
    prefix += ".tmp";
    DIR* d = opendir(folder.c_str());
    if (!d) return said;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(prefix, 0) != 0) continue;
        // ".NAME.tmpPID-XXXXXX[.ending]"
        const char* digits = name.c_str() + prefix.size();
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '-' || pid <= 0 || pid == getpid()) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
        const std::string path = folder + "/" + name;
        if (unlink(path.c_str()) == 0)
            said.push_back("removed \"" + path + "\", left by process " + std::to_string(pid) + ", which has ended");
    }
    closedir(d);
    return said;
}

void remove_all_uncommitted() {
    std::lock_guard<std::mutex> hold(registry_lock);
    registry_closed = true;
    for (std::string& name : registry())
        if (!name.empty()) {
            unlink(name.c_str());
            name.clear();
        }
}

bool stage(const std::string& target, const std::vector<uint8_t>& bytes, staged& out, std::string& error) {
    std::string final_path;
    kind how = kind::file;
    if (!resolve(target, false, final_path, how, error)) return false;
    if (how == kind::direct) {
        output o;
        if (!o.open(target, false, error) || !o.write(bytes.data(), bytes.size(), error) || !o.commit(error))
            return false;
        out = {target, "", final_path};
        return true;
    }
    std::string name = folder_of(final_path) + "/." + base_of(final_path) + ".tmp" + std::to_string(getpid()) + "-XXXXXX";
    size_t slot = 0;
    const int fd = make_listed(name, 0, slot);
    if (fd < 0) {
        error = cannot(target, errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = cannot(target, n < 0 ? errno : ENOSPC);
            close(fd);
            unlink(name.c_str());
            unregister(slot);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp makes the file private; an output is an ordinary file.
    fchmod(fd, 0644);
    if (close(fd) != 0) {
        error = cannot(target, errno);
        unlink(name.c_str());
        unregister(slot);
        return false;
    }
    out = {target, name, final_path, slot};
    return true;
}

bool commit(std::vector<staged>& files, std::string& error) {
    bool ok = true;
    for (size_t i = 0; i < files.size() && ok; ++i) {
        if (files[i].temporary.empty()) continue;   // a device: written already
        if (std::rename(files[i].temporary.c_str(), files[i].final_path.c_str()) != 0) {
            error = cannot(files[i].target, errno);
            // The ones already in place stay a set only together: take them back out.
            for (size_t j = 0; j < i; ++j)
                if (!files[j].temporary.empty()) unlink(files[j].final_path.c_str());
            for (size_t j = i; j < files.size(); ++j)
                if (!files[j].temporary.empty()) unlink(files[j].temporary.c_str());
            ok = false;
        }
    }
    for (const staged& f : files) unregister(f.registered);
    files.clear();
    return ok;
}

void discard(std::vector<staged>& files) {
    for (const staged& f : files) {
        if (!f.temporary.empty()) unlink(f.temporary.c_str());
        unregister(f.registered);
    }
    files.clear();
}

bool write(const std::string& target, const std::vector<uint8_t>& bytes, std::string& error) {
    std::vector<staged> files(1);
    if (!stage(target, bytes, files[0], error)) return false;
    return commit(files, error);
}

}  // namespace out_file
