// Temporary folders: made with mkdtemp, named after the process, removed at exit.
#include "work_folder.h"

#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace capture {

namespace fs = std::filesystem;

namespace {

// Makes one temporary folder for the process, remembers its path for removal at exit, and clears
// away folders left by processes that have ended. The name is the link between the two: make()
// writes the process number into it, and the clean-up reads it back to ask the system whether that
// process still runs. The path is kept both in the object and in a string shared by the file,
// because the exit handler takes no arguments.
constexpr char prefix[] = "capture-";

// Removed when the process ends, also through an error exit in the middle of the show.
std::string to_remove;
// The error code overload keeps a failed removal from throwing inside an exit handler; the error
// is dropped.
void remove_at_exit() {
    if (to_remove.empty()) return;
    std::error_code ec;
    fs::remove_all(to_remove, ec);
}

// The process a folder name "capture-PID-XXXXXX" names; 0 for another name.
long process_of(const std::string& name) {
    if (name.rfind(prefix, 0) != 0) return 0;
    // sizeof counts the terminating null, hence the - 1. In "capture-123-AbCdEf" strtol stops at
    // "-AbCdEf", whose 7 characters are the dash and the six that mkdtemp fills in.
    const char* digits = name.c_str() + sizeof prefix - 1;
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0 || std::strlen(end) != 7) return 0;
    return pid;
}

// Signal 0 sends nothing and just tests for the process. EPERM means that it exists but belongs to
// another user, so it counts as running.
bool running(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

int64_t size_of(const fs::path& folder) {
    int64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code size_ec;
        if (it->is_regular_file(size_ec)) {
            const auto n = it->file_size(size_ec);
            if (!size_ec) total += static_cast<int64_t>(n);
        }
    }
    return total;
}

}  // namespace

std::string temp_base() {
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

std::vector<std::string> remove_stale_temp_folders(const std::string& base) {
    std::vector<std::string> said;
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const long pid = process_of(name);
        std::error_code type_ec;
        // is_directory follows symbolic links, so links are ruled out separately.
        if (pid == 0 || pid == getpid() || running(pid) || !it->is_directory(type_ec) || it->is_symlink(type_ec))
            continue;
        // Only folders this user may remove.
        if (access(it->path().c_str(), W_OK) != 0) continue;
        // Measured before the removal, since afterwards there is nothing left to count.
        const int64_t bytes = size_of(it->path());
        std::error_code remove_ec;
        fs::remove_all(it->path(), remove_ec);
        said.push_back((remove_ec ? "could not remove the temporary folder \"" : "removed the temporary folder \"") +
                       it->path().string() + "\" of capture process " + std::to_string(pid) + ", which has ended (" +
                       size_words(bytes) + ")" + (remove_ec ? ": " + remove_ec.message() : std::string()));
    }
    return said;
}

int64_t free_bytes(const std::string& folder) {
    struct statvfs st {};
    if (statvfs(folder.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

std::string size_words(int64_t bytes) {
    char text[32];
    if (bytes >= 1000000000) std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    else if (bytes >= 1000000) std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    else std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
    return text;
}

bool work_folder::make(std::string& error) {
    if (!path_.empty()) return true;
    const std::string pattern = temp_base() + "/" + prefix + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp writes the final name into its argument, so it needs a writable, null-terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        error = "cannot make a temporary folder like \"" + pattern + "\": " + std::strerror(errno) +
                " (TMPDIR names the folder)";
        return false;
    }
    path_ = name.data();
    to_remove = path_;
    // Registered after to_remove was constructed, so at exit the handler runs before that string
    // is destroyed. The early return above keeps a second call from registering again.
    std::atexit(remove_at_exit);
    return true;
}

bool work_folder::remove() {
    if (path_.empty()) return true;
    remove_at_exit();
    std::error_code ec;
    // remove_at_exit reports nothing, so success is judged by whether the folder is still there.
    return !fs::exists(path_, ec);
}

}  // namespace capture
