// The child of the process tests: prints each argument in brackets, one a line, in UTF-8.
// With --count-input N it reads its standard input to the end instead and ends with status
// 0 when it had N bytes, 1 when not.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cstring>
#include <string>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc > 1 && std::wcscmp(argv[1], L"--count-input") == 0) {
        char buffer[65536];
        unsigned long long total = 0;
        DWORD got = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) total += got;
        return argc > 2 && total == std::wcstoull(argv[2], nullptr, 10) ? 0 : 1;
    }
    for (int i = 1; i < argc; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, s.data(), n, nullptr, nullptr);
        std::printf("[%s]\n", s.c_str());
    }
    return 0;
}
