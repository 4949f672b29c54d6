// The keyboard seam of the live back-end: the window's key presses in graphics mode (kept
// in a small keyboard buffer as DOS getch codes), the terminal in text mode, and an Esc
// posted by an interrupt signal in either.
#include <SDL.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/keyboard.h"
#include "platform/sdl_backend.h"
#include "platform/terminal.h"

namespace platform {
namespace sdl {
namespace {

// Like the BIOS keyboard buffer: a ring of codes; a key arriving when it is full is lost.
// The presenter fills it, the main flow empties it.
std::mutex queue_lock;
constexpr int queue_size = 64;
int queue[queue_size];
int queue_head = 0;
int queue_count = 0;

// US layout: the character a shifted key gives.
int shifted(int c) {
    static const char plain[] = "1234567890-=[]\\;',./`";
    static const char shift[] = "!@#$%^&*()_+{}|:\"<>?~";
    for (int i = 0; plain[i] != 0; ++i)
        if (plain[i] == c) return shift[i];
    return c;
}

// Scan code (after a 0) of a cursor, editing or function key; 0 when `sym` is not one.
int extended_scan_code(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_UP: return 72;
    case SDLK_DOWN: return 80;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_HOME: return 71;
    case SDLK_END: return 79;
    case SDLK_PAGEUP: return 73;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    case SDLK_F11: return 133;
    case SDLK_F12: return 134;
    default: break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return 59 + (sym - SDLK_F1);
    return 0;
}

// The keypad: digits and operators with Num Lock, cursor keys without.
bool keypad_key(SDL_Keycode sym, uint16_t mod, int& code, int& scan) {
    static const struct {
        SDL_Keycode sym;
        char digit;
        int scan;
    } keys[] = {
        {SDLK_KP_0, '0', 82}, {SDLK_KP_1, '1', 79}, {SDLK_KP_2, '2', 80}, {SDLK_KP_3, '3', 81},
        {SDLK_KP_4, '4', 75}, {SDLK_KP_5, '5', 0},  {SDLK_KP_6, '6', 77}, {SDLK_KP_7, '7', 71},
        {SDLK_KP_8, '8', 72}, {SDLK_KP_9, '9', 73}, {SDLK_KP_PERIOD, '.', 83},
    };
    switch (sym) {
    case SDLK_KP_ENTER: code = 13; scan = 0; return true;
    case SDLK_KP_DIVIDE: code = '/'; scan = 0; return true;
    case SDLK_KP_MULTIPLY: code = '*'; scan = 0; return true;
    case SDLK_KP_MINUS: code = '-'; scan = 0; return true;
    case SDLK_KP_PLUS: code = '+'; scan = 0; return true;
    default: break;
    }
    for (const auto& k : keys) {
        if (k.sym != sym) continue;
        if (mod & KMOD_NUM) {
            code = k.digit;
            scan = 0;
        } else {
            code = 0;
            scan = k.scan;
        }
        return true;
    }
    return false;
}

}  // namespace

void queue_key(int code) {
    std::lock_guard<std::mutex> hold(queue_lock);
    if (queue_count == queue_size) return;
    queue[(queue_head + queue_count) % queue_size] = code;
    ++queue_count;
}

bool key_queued() {
    std::lock_guard<std::mutex> hold(queue_lock);
    return queue_count > 0;
}

int take_key() {
    std::lock_guard<std::mutex> hold(queue_lock);
    int code = queue[queue_head];
    queue_head = (queue_head + 1) % queue_size;
    --queue_count;
    return code;
}

void queue_key_press(int32_t sym, uint16_t mod) {
    if (int scan = extended_scan_code(sym); scan != 0) {
        queue_key(0);
        queue_key(scan);
        return;
    }
    int code = 0;
    int scan = 0;
    if (keypad_key(sym, mod, code, scan)) {
        if (code != 0) {
            queue_key(code);
        } else if (scan != 0) {
            queue_key(0);
            queue_key(scan);
        }
        return;
    }
    switch (sym) {
    case SDLK_ESCAPE: queue_key(27); return;
    case SDLK_RETURN: queue_key(13); return;
    case SDLK_BACKSPACE: queue_key(8); return;
    case SDLK_TAB:
        if (mod & KMOD_SHIFT) {
            queue_key(0);
            queue_key(15);
        } else {
            queue_key(9);
        }
        return;
    default: break;
    }
    if (sym >= 'a' && sym <= 'z') {
        if (mod & KMOD_CTRL) {
            queue_key(sym - 'a' + 1);
            return;
        }
        bool upper = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
        queue_key(upper ? sym - 'a' + 'A' : sym);
        return;
    }
    if (sym >= 32 && sym < 127) queue_key((mod & KMOD_SHIFT) ? shifted(sym) : sym);
}

}  // namespace sdl

bool key_waiting() {
    if (terminal::escape_posted()) return true;
    // The presenter puts the window's keys into the buffer as they come.
    if (sdl::window_open()) return sdl::key_queued();
    // Keys pressed in the window before it closed are still in the buffer, as on DOS.
    return sdl::key_queued() || terminal::key_waiting();
}

int read_key() {
    for (;;) {
        if (terminal::take_posted_escape()) return key_escape;
        if (!sdl::window_open()) {
            if (sdl::key_queued()) return sdl::take_key();
            return terminal::read_key();
        }
        if (sdl::key_queued()) return sdl::take_key();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace platform
