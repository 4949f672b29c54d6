// Process handling for the video output on Windows: CreateProcessW with a command line
// quoted so that the program's argument parser gives back each argument as it stands, an
// anonymous pipe for the frames (the only handle the child inherits on its side), and
// waiting for the exit code. pid_ holds the process's handle.
#include "child_process_common.h"

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace capture {

namespace {

std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

bool is_file(const std::string& name) {
    const DWORD a = GetFileAttributesW(wide(name).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string with_exe(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name;
    return name + ".exe";
}

// One argument as the C runtime's parser reads it back: in quotes when it has a space, a
// tab or a quote (or is empty), quotes escaped, and backslashes doubled where they come
// before a quote.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::string last_error() {
    wchar_t* text = nullptr;
    const DWORD code = GetLastError();
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s = text ? utf8(text) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s;
}

HANDLE handle_of(pid_t p) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(p)); }
HANDLE handle_of_fd(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

}  // namespace

std::string find_in_path(const std::string& program, const char* path_list) {
    const std::string name = with_exe(program);
    if (program.find_first_of("/\\") != std::string::npos) return is_file(name) ? name : "";
    // Beside the running program first, as Windows itself looks for programs.
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        std::string dir = utf8(std::wstring(self, n));
        const size_t slash = dir.find_last_of("/\\");
        if (slash != std::string::npos) {
            const std::string candidate = dir.substr(0, slash + 1) + name;
            if (is_file(candidate)) return candidate;
        }
    }
    // An entry may stand in quotes; an empty one names no folder.
    return search_path(name, path_list, {';', '\\', "", true}, is_file);
}

std::string ffmpeg_missing(const std::string& option, const std::string& otherwise) {
    return option + " needs ffmpeg, which is not installed (no \"ffmpeg.exe\" beside capture.exe or on PATH); "
           "put ffmpeg.exe (from https://ffmpeg.org/download.html) into capture.exe's folder" + otherwise;
}

bool child_process::start(const std::string& program, const std::vector<std::string>& args,
                          bool with_pipe, std::string& error, bool keep_output, const std::string& log) {
    timed_out_ = given_up_ = false;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    auto close_all = [&] {
        for (HANDLE h : {in_read, in_write, out_read, out_write})
            if (h) CloseHandle(h);
    };
    // Our ends of the pipes are not inherited; the child's ends are.
    if ((with_pipe && (!CreatePipe(&in_read, &in_write, &inherit, 1 << 20) ||
                       !SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0))) ||
        (keep_output && (!CreatePipe(&out_read, &out_write, &inherit, 0) ||
                         !SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0)))) {
        error = "cannot make a pipe: " + last_error();
        close_all();
        return false;
    }
    HANDLE nothing = nullptr;
    if (!with_pipe) {
        nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);
    }
    // What the child says: into the log file, or our standard error (a copy made
    // inheritable, ours unchanged).
    HANDLE err = nullptr;
    if (!log.empty()) {
        err = CreateFileW(wide(log).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (err == INVALID_HANDLE_VALUE) {
            error = "cannot write \"" + log + "\": " + last_error();
            if (nothing && nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
            close_all();
            return false;
        }
    } else {
        DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &err, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    }

    std::wstring line;
    append_quoted(line, wide(program));
    for (const std::string& a : args) {
        line += L' ';
        append_quoted(line, wide(a));
    }
    STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdInput = with_pipe ? in_read : nothing;
    info.hStdOutput = keep_output ? out_write : err;
    info.hStdError = err;
    PROCESS_INFORMATION made{};
    // A process group of its own: Ctrl+C reaches the capture alone, which then finishes or
    // stops its encoders itself. No console window of its own either.
    const BOOL started = CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, nullptr, nullptr, &info, &made);
    const std::string reason = started ? "" : last_error();
    if (nothing && nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (err) CloseHandle(err);
    if (in_read) CloseHandle(in_read);
    if (out_write) CloseHandle(out_write);
    in_read = out_write = nullptr;
    if (!started) {
        error = "cannot start " + program + ": " + reason;
        close_all();
        return false;
    }
    CloseHandle(made.hThread);
    pid_ = static_cast<pid_t>(reinterpret_cast<intptr_t>(made.hProcess));
    if (with_pipe) pipe_fd_ = static_cast<int>(reinterpret_cast<intptr_t>(in_write));
    if (keep_output) output_fd_ = static_cast<int>(reinterpret_cast<intptr_t>(out_read));
    return true;
}

long child_process::read_some(char* buffer, size_t size) {
    DWORD available = 0;
    if (!PeekNamedPipe(handle_of_fd(output_fd_), nullptr, 0, nullptr, &available, nullptr)) return -1;  // ended
    if (available == 0) {
        Sleep(static_cast<DWORD>(look_ms / 10));
        return 0;
    }
    DWORD got = 0;
    if (!ReadFile(handle_of_fd(output_fd_), buffer, static_cast<DWORD>(size), &got, nullptr) || got == 0) return -1;
    return static_cast<long>(got);
}

bool child_process::write(const uint8_t* data, size_t size) {
    if (pipe_fd_ < 0) {
        errno = EPIPE;
        return false;
    }
    while (size > 0) {
        DWORD done = 0;
        const DWORD part = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        if (!WriteFile(handle_of_fd(pipe_fd_), data, part, &done, nullptr)) {
            errno = EPIPE;
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

namespace {

// The exit code of a process that has ended; an NTSTATUS of a process ended from outside
// (such as 0xC000013A) counts as the signal's -1 on Linux.
int exit_status(HANDLE process) {
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code) || code >= 0xC0000000u) return -1;
    return static_cast<int>(code);
}

}  // namespace

void close_end(int& end) {
    if (end >= 0) CloseHandle(handle_of_fd(end));
    end = -1;
}

bool child_process::ended(int& status) {
    const HANDLE process = handle_of(pid_);
    const DWORD r = WaitForSingleObject(process, static_cast<DWORD>(look_ms));
    if (r != WAIT_OBJECT_0 && r != WAIT_FAILED) return false;
    status = r == WAIT_OBJECT_0 ? exit_status(process) : -1;
    CloseHandle(process);
    pid_ = -1;
    return true;
}

int child_process::stop() {
    close_pipes();
    if (pid_ < 0) return -1;
    const HANDLE process = handle_of(pid_);
    pid_ = -1;
    // Windows has no polite request to a console-less child: it is ended at once.
    TerminateProcess(process, 0xC000013A);
    WaitForSingleObject(process, INFINITE);
    const int status = exit_status(process);
    CloseHandle(process);
    return status;
}

}  // namespace capture
