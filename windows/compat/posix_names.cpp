// The UTF-8 file-name calls of posix_names.h, on the wide API of Windows.
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <cstdint>
#include <string>

namespace {

// The name in UTF-16; an empty string (and EINVAL) for bytes that are not UTF-8.
std::wstring wide(const char* name) {
    if (name == nullptr) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

bool named(const char* name, std::wstring& w) {
    w = wide(name);
    if (w.empty()) {
        errno = name && *name ? EILSEQ : ENOENT;
        return false;
    }
    // The Linux null device, for the calls that name it.
    if (w == L"/dev/null") w = L"NUL";
    return true;
}

// Errors of the Windows API as errno values, for the calls made through it.
int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_ALREADY_EXISTS: case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME: return EINVAL;
    default: return EIO;
    }
}

// Letters and digits for the XXXXXX of a temporary name, from a counter and the clock.
bool fill_pattern(char* pattern, unsigned attempt) {
    const size_t n = strlen(pattern);
    if (n < 6 || strcmp(pattern + n - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return false;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    unsigned long long v = static_cast<unsigned long long>(now.QuadPart) * 6364136223846793005ull +
                           GetCurrentProcessId() * 1442695040888963407ull + attempt * 0x9E3779B97F4A7C15ull;
    for (size_t i = n - 6; i < n; ++i) {
        v ^= v >> 29;
        v *= 0xBF58476D1CE4E5B9ull;
        pattern[i] = letters[(v >> 40) % 36];
    }
    return true;
}

// Before main: the temporary folder of Windows where the tools look for TMPDIR (unless it is
// set), and the console's output in UTF-8 (as the messages are written) while we run.
UINT console_output_page = 0;

void give_back_console_page() {
    if (console_output_page != 0) SetConsoleOutputCP(console_output_page);
}

struct startup {
    startup() {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        if (n > 0 && n <= MAX_PATH && getenv("TMPDIR") == nullptr) {
            std::wstring dir(temp, n);
            while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
            // In UTF-8, as the tools read it with getenv and give it to the calls above.
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, dir.c_str(), -1, nullptr, 0, nullptr, nullptr);
            std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
            if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, dir.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
            if (bytes > 1) _putenv_s("TMPDIR", utf8.c_str());
        }
        console_output_page = GetConsoleOutputCP();
        if (console_output_page != 0 && console_output_page != CP_UTF8) {
            SetConsoleOutputCP(CP_UTF8);
            atexit(give_back_console_page);
        }
    }
} at_startup;

// The Windows handle of `fd` set up for a read or write of `size` bytes at `at` (at most a
// GiB at once); INVALID_HANDLE_VALUE with errno EBADF for a descriptor that is not open.
HANDLE handle_at(int fd, off_t at, size_t size, OVERLAPPED& where, DWORD& want) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return h;
    }
    where.Offset = static_cast<DWORD>(static_cast<uint64_t>(at));
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
    want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    return h;
}

}  // namespace

extern "C" {

int win_open(const char* name, int flags, ...) {
    int mode = 0;
    if (flags & _O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, int);
        va_end(args);
    }
    std::wstring w;
    if (!named(name, w)) return -1;
    // A folder: Windows refuses it with EACCES; Linux opens it and refuses the read with
    // EISDIR, which the messages name.
    const DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return -1;
    }
    return _wopen(w.c_str(), flags | _O_BINARY | _O_NOINHERIT,
                  (mode & 0200 ? _S_IWRITE : 0) | _S_IREAD);
}

FILE* win_fopen(const char* name, const char* mode) {
    std::wstring w;
    if (!named(name, w)) return nullptr;
    // "e" (close-on-exec) becomes "N" (not inherited); every file is binary.
    std::wstring m;
    bool binary = false;
    for (const char* c = mode; *c; ++c) {
        if (*c == 'e') m += L'N';
        else {
            if (*c == 'b') binary = true;
            m += static_cast<wchar_t>(*c);
        }
    }
    if (!binary) m += L'b';
    return _wfopen(w.c_str(), m.c_str());
}

int win_rename(const char* from, const char* to) {
    std::wstring a, b;
    if (!named(from, a) || !named(to, b)) return -1;
    if (MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return 0;
    errno = errno_of(GetLastError());
    return -1;
}

int win_unlink(const char* name) {
    std::wstring w;
    if (!named(name, w)) return -1;
    return _wunlink(w.c_str());
}

int win_remove(const char* name) {
    std::wstring w;
    if (!named(name, w)) return -1;
    if (_wunlink(w.c_str()) == 0) return 0;
    return _wrmdir(w.c_str());
}

int win_chdir(const char* name) {
    std::wstring w;
    if (!named(name, w)) return -1;
    return _wchdir(w.c_str());
}

int win_access(const char* name, int mode) {
    std::wstring w;
    if (!named(name, w)) return -1;
    return _waccess(w.c_str(), mode & 06);
}

char* win_mkdtemp(char* pattern) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        if (!fill_pattern(pattern, attempt)) return nullptr;
        std::wstring w;
        if (!named(pattern, w)) return nullptr;
        if (CreateDirectoryW(w.c_str(), nullptr)) return pattern;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            errno = errno_of(GetLastError());
            return nullptr;
        }
    }
    errno = EEXIST;
    return nullptr;
}

int win_mkstemps(char* pattern, int suffix_length) {
    // The XXXXXX before the suffix: filled with the suffix set aside, then put back.
    const size_t n = strlen(pattern);
    if (suffix_length < 0 || static_cast<size_t>(suffix_length) + 6 > n) {
        errno = EINVAL;
        return -1;
    }
    const std::string suffix(pattern + n - suffix_length);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        pattern[n - suffix_length] = '\0';
        const bool filled = fill_pattern(pattern, attempt);
        memcpy(pattern + n - suffix_length, suffix.c_str(), suffix.size() + 1);
        if (!filled) return -1;
        std::wstring w;
        if (!named(pattern, w)) return -1;
        const int fd = _wopen(w.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                              _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int win_mkstemp(char* pattern) { return win_mkstemps(pattern, 0); }

int win_fcntl(int, int, ...) { return 0; }

// Whether process `pid` still runs (sig 0), as the tools ask it; other signals end it.
int win_kill(int pid, int sig) {
    const HANDLE p = OpenProcess(sig == 0 ? PROCESS_QUERY_LIMITED_INFORMATION : PROCESS_TERMINATE, FALSE,
                                 static_cast<DWORD>(pid));
    if (!p) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EPERM : ESRCH;
        return -1;
    }
    DWORD code = 0;
    bool running = GetExitCodeProcess(p, &code) && code == STILL_ACTIVE;
    if (sig != 0 && running) running = !TerminateProcess(p, 128 + sig);
    CloseHandle(p);
    if (sig == 0 && !running) {
        errno = ESRCH;
        return -1;
    }
    return 0;
}

// A rename that, with RENAME_NOREPLACE, refuses an existing target (EEXIST).
int win_renameat2(int, const char* from, int, const char* to, unsigned flags) {
    std::wstring a, b;
    if (!named(from, a) || !named(to, b)) return -1;
    const DWORD how = (flags & 1u) ? MOVEFILE_COPY_ALLOWED : MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED;
    if (MoveFileExW(a.c_str(), b.c_str(), how)) return 0;
    errno = errno_of(GetLastError());
    return -1;
}

struct winsize {
    unsigned short ws_row, ws_col, ws_xpixel, ws_ypixel;
};
struct statvfs_record {
    unsigned long long f_bavail, f_frsize;
};

int win_ioctl(int fd, unsigned long request, winsize* size) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (request != 0x5413 || !size || !GetConsoleScreenBufferInfo(h, &info)) {
        errno = ENOTTY;
        return -1;
    }
    size->ws_col = static_cast<unsigned short>(info.srWindow.Right - info.srWindow.Left + 1);
    size->ws_row = static_cast<unsigned short>(info.srWindow.Bottom - info.srWindow.Top + 1);
    size->ws_xpixel = size->ws_ypixel = 0;
    return 0;
}

int win_statvfs(const char* path, statvfs_record* out) {
    std::wstring w;
    if (!named(path, w)) return -1;
    ULARGE_INTEGER free_for_us;
    if (!GetDiskFreeSpaceExW(w.c_str(), &free_for_us, nullptr, nullptr)) {
        errno = errno_of(GetLastError());
        return -1;
    }
    out->f_bavail = free_for_us.QuadPart;
    out->f_frsize = 1;
    return 0;
}

// Reads and writes at an offset, through the file's Windows handle. Unlike pread and pwrite
// these move the descriptor's position; the tools use only these on such files.
ssize_t win_pread(int fd, void* buffer, size_t size, off_t at) {
    OVERLAPPED where{};
    DWORD want = 0;
    const HANDLE h = handle_at(fd, at, size, where, want);
    if (h == INVALID_HANDLE_VALUE) return -1;
    DWORD got = 0;
    if (ReadFile(h, buffer, want, &got, &where)) return static_cast<ssize_t>(got);
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = errno_of(GetLastError());
    return -1;
}

ssize_t win_pwrite(int fd, const void* data, size_t size, off_t at) {
    OVERLAPPED where{};
    DWORD want = 0;
    const HANDLE h = handle_at(fd, at, size, where, want);
    if (h == INVALID_HANDLE_VALUE) return -1;
    DWORD done = 0;
    if (WriteFile(h, data, want, &done, &where)) return static_cast<ssize_t>(done);
    errno = errno_of(GetLastError());
    return -1;
}

}  // extern "C"
