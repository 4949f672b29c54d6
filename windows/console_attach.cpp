// kuvakalastamo.exe is a program of Windows' graphical kind: double-clicked it opens no
// console window. Started from a console (cmd, PowerShell, Windows Terminal) it takes that
// console, before main, so that the start-up report, the closing banner and the sound set-up
// menu are there as on Linux. Standard streams already given to the program (redirected to a
// file or a pipe) are kept.
#include <windows.h>

#include <cstdio>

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

}  // namespace
