// What kuvakalastamo.exe does before main.
//
// It is a program of Windows' graphical kind: double-clicked it opens no console window.
// Started from a console (cmd, PowerShell, Windows Terminal) it takes that console, so that
// the start-up report, the closing banner and the sound set-up menu are there as on Linux.
// Standard streams already given to the program (redirected to a file or a pipe) are kept.
//
// The show reads its files from the folder it is started in. Double-clicked, that is the
// program's own folder; where that folder has no song but a data folder beside the program
// has, the show is started there (the zip's layout).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool redirected(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

struct console_of_the_parent {
    console_of_the_parent() {
        const bool in = redirected(STD_INPUT_HANDLE), out = redirected(STD_OUTPUT_HANDLE),
                   err = redirected(STD_ERROR_HANDLE);
        if (in && out && err) return;
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        FILE* ignored;
        if (!in) freopen_s(&ignored, "CONIN$", "r", stdin);
        if (!out) freopen_s(&ignored, "CONOUT$", "w", stdout);
        if (!err) freopen_s(&ignored, "CONOUT$", "w", stderr);
        // The console's output in UTF-8, as the program writes its messages.
        SetConsoleOutputCP(CP_UTF8);
    }
} attach_before_main;

bool has_song(const std::wstring& folder) {
    const DWORD a = GetFileAttributesW((folder + L"\\hmm.xm").c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

struct data_folder_beside_the_program {
    data_folder_beside_the_program() {
        if (has_song(L".")) return;
        wchar_t self[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return;
        std::wstring dir(self, n);
        const size_t slash = dir.find_last_of(L"\\/");
        if (slash == std::wstring::npos) return;
        const std::wstring data = dir.substr(0, slash) + L"\\data";
        if (has_song(data)) SetCurrentDirectoryW(data.c_str());
    }
} start_in_the_data_folder;

}  // namespace
