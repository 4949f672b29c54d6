// The terminal keyboard of text mode on Windows: the console's input in raw mode (no line
// editing, no echo) and given back as found on every way out, key presses read as console
// input events and translated into the codes a DOS getch returns, Ctrl+C, Ctrl+Break and
// the console's closing through the console's control handler. Standard input that is not
// a console (a pipe, a file) is read byte by byte; its end reads as Enter.
#include "platform/terminal.h"

#include <windows.h>

#include <io.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace platform::terminal {
namespace {

HANDLE input = INVALID_HANDLE_VALUE;
bool is_console = false;    // input is a console (known once `probed`)
bool probed = false;
bool ended = false;         // input has ended; every read from now on is end_of_input_key
bool exiting = false;       // the exit handler ran: never go raw again
bool handlers_installed = false;

DWORD saved_mode = 0;
std::atomic<bool> raw_active{false};
std::atomic<bool> interrupt_posts_escape{false};
std::atomic<bool> escape_pending{false};

// Keys decoded but not yet returned (the scan code after a 0).
int pending = -1;

void give_back() {
    if (raw_active.exchange(false)) SetConsoleMode(input, saved_mode);
}

// Runs on a thread of its own. Ctrl+C and Ctrl+Break are SIGINT, the console closing, the
// user logging off and the system shutting down SIGTERM.
BOOL WINAPI on_control(DWORD event) {
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (interrupt_posts_escape.load() && !escape_pending.load()) {
        escape_pending.store(true);
        return TRUE;
    }
    give_back();
    ExitProcess(128 + (interrupt ? SIGINT : SIGTERM));
}

void restore_at_exit() {
    exiting = true;
    restore();
}

void try_raw() {
    if (exiting || raw_active.load() || !is_console) return;
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) return;
    saved_mode = mode;
    // Keys as they are pressed, not echoed; Ctrl+C still goes to the control handler.
    const DWORD raw = (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE)) |
                      ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS;
    if (SetConsoleMode(input, raw)) raw_active.store(true);
}

// The scan code a DOS getch gives after 0 for a cursor or editing key; 0 for other keys
// that type no character (Shift, Ctrl, function keys...).
int scan_code_for(WORD virtual_key) {
    switch (virtual_key) {
    case VK_UP: return 72;
    case VK_DOWN: return 80;
    case VK_LEFT: return 75;
    case VK_RIGHT: return 77;
    case VK_HOME: return 71;
    case VK_END: return 79;
    case VK_INSERT: return 82;
    case VK_DELETE: return 83;
    case VK_PRIOR: return 73;
    case VK_NEXT: return 81;
    default: return 0;
    }
}

// The code of a console input event: a key press as getch gives it (a character, or 0 with
// a scan code pushed), else -1.
int code_of(const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return -1;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const wchar_t c = key.uChar.UnicodeChar;
    if (c != 0) return c == 127 ? 8 : c < 256 ? static_cast<int>(c) : '?';
    const int scan = scan_code_for(key.wVirtualKeyCode);
    if (scan == 0) return -1;
    pending = scan;
    return 0;
}

// Whether a console key press is waiting; other events before it are dropped.
bool console_key_waiting() {
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!PeekConsoleInputW(input, &record, 1, &got) || got == 0) return false;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            (record.Event.KeyEvent.uChar.UnicodeChar != 0 || scan_code_for(record.Event.KeyEvent.wVirtualKeyCode) != 0))
            return true;
        ReadConsoleInputW(input, &record, 1, &got);
    }
}

// Whether a byte (or the end) can be read from a pipe or a file without waiting.
bool byte_waiting() {
    if (GetFileType(input) != FILE_TYPE_PIPE) return true;
    DWORD available = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return true;  // ended
    return available > 0;
}

}  // namespace

void prepare() {
    if (!handlers_installed) {
        handlers_installed = true;
        std::atexit(restore_at_exit);
        SetConsoleCtrlHandler(on_control, TRUE);
    }
    if (!probed) {
        probed = true;
        if (input == INVALID_HANDLE_VALUE) input = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        is_console = input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode);
    }
    try_raw();
}

void restore() { give_back(); }

bool is_terminal() {
    DWORD mode = 0;
    const HANDLE h = input == INVALID_HANDLE_VALUE ? GetStdHandle(STD_INPUT_HANDLE) : input;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

bool key_waiting() {
    prepare();
    if (escape_pending.load() || pending >= 0 || ended) return true;
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return true;
    return is_console ? console_key_waiting() : byte_waiting();
}

int read_key() {
    prepare();
    for (;;) {
        if (take_posted_escape()) return 27;
        if (pending >= 0) {
            const int code = pending;
            pending = -1;
            return code;
        }
        if (ended || input == nullptr || input == INVALID_HANDLE_VALUE) return end_of_input_key;
        if (!is_console) {
            unsigned char byte = 0;
            DWORD got = 0;
            if (ReadFile(input, &byte, 1, &got, nullptr) && got == 1) return byte;
            ended = true;
            continue;
        }
        // Short waits, so that an Esc posted by Ctrl+C is seen promptly.
        if (WaitForSingleObject(input, 100) != WAIT_OBJECT_0) continue;
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got)) {
            ended = true;
            continue;
        }
        if (got == 1) {
            const int code = code_of(record);
            if (code >= 0) return code;
        }
    }
}

void set_interrupt_posts_escape(bool post_escape) { interrupt_posts_escape.store(post_escape); }

bool escape_posted() { return escape_pending.load(); }

bool take_posted_escape() { return escape_pending.exchange(false); }

void use_descriptor(int fd) {
    restore();
    input = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    probed = false;
    ended = false;
    pending = -1;
}

}  // namespace platform::terminal
