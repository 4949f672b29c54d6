// The live window's link to the X server, where SDL shows it through X11. Xlib's own answer
// to a lost connection is exit() from inside whatever X call noticed it; the exit handlers
// then talk to the server that is gone again, and hang or crash. Here a lost display (the
// server ended, the connection broken, our window destroyed by another client) ends the
// program at once: the sound device closed, the terminal given back, one message, status 1,
// and no exit handler run.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "platform/audio.h"
#include "platform/sdl_backend.h"
#include "platform/terminal.h"

namespace platform::sdl {
namespace {

using x_error_handler = int (*)(Display*, XErrorEvent*);

// The watch on the connection: the error handler there was before ours and the window
// whose going away ends the program (0: none). Set and read on the presenter thread only,
// where every X call is made and so every error handler runs.
struct x_watch {
    x_error_handler earlier_error_handler = nullptr;
    Window watched_window = 0;
};
x_watch watch;

[[noreturn]] void end_without_display(const char* message) {
    // Nothing here may speak to the X server. The sound device is closed (its thread
    // stopped) so that no driver keeps writing, the terminal is given back, and the
    // process ends without its exit handlers, which would close the window through the
    // lost connection.
    audio_close();
    terminal::restore();
    std::fflush(stdout);
    const ssize_t written = write(STDERR_FILENO, message, std::strlen(message));
    (void)written;
    _exit(1);
}

int connection_lost(Display*) {
    end_without_display("the display has gone away (the connection to the X server was lost)\n");
}

// A request failing on a window or drawable that no longer exists while our window is open:
// another client has destroyed the window (the failed request may name it or a drawable
// SDL keeps for it). Xlib's own handler would exit() through the exit handlers. Every
// other error goes on to the handler that was there before.
int request_failed(Display* display, XErrorEvent* error) {
    const bool window_gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (watch.watched_window != 0 && window_gone)
        end_without_display("the display has gone away (the window was destroyed)\n");
    return watch.earlier_error_handler ? watch.earlier_error_handler(display, error) : 0;
}

bool x11_handles(SDL_Window* window, Display*& display, Window& handle) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    handle = info.info.x11.window;
    return true;
}

// What x11_window_facts tells, found on the presenter.
bool x11_window_facts_here(x11_facts& facts) {
    Display* display = nullptr;
    Window handle = 0;
    if (!x11_handles(current_window(), display, handle)) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, handle, &attributes)) return false;
    facts.width = attributes.width;
    facts.height = attributes.height;
    XClassHint hint{};
    facts.wm_class.clear();
    if (XGetClassHint(display, handle, &hint)) {
        if (hint.res_class) facts.wm_class = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    // _NET_WM_ICON: width, height, then the ARGB pixels, one long each.
    facts.icon_width = 0;
    facts.icon_height = 0;
    facts.icon.clear();
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    Atom icon_atom = XInternAtom(display, "_NET_WM_ICON", False);
    if (XGetWindowProperty(display, handle, icon_atom, 0, 1 << 16, False, XA_CARDINAL, &type, &format, &items,
                           &left, &data) == Success &&
        data) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        if (format == 32 && items >= 2) {
            facts.icon_width = static_cast<int>(longs[0]);
            facts.icon_height = static_cast<int>(longs[1]);
            for (unsigned long i = 2; i < items; ++i) facts.icon.push_back(static_cast<uint32_t>(longs[i]));
        }
        XFree(data);
    }
    return true;
}

}  // namespace

void watch_display(SDL_Window* window) {
    Display* display = nullptr;
    Window handle = 0;
    if (!x11_handles(window, display, handle)) return;
    XSetIOErrorHandler(connection_lost);
    x_error_handler current = XSetErrorHandler(request_failed);
    if (current != request_failed) watch.earlier_error_handler = current;
    watch.watched_window = handle;
}

void unwatch_window() { watch.watched_window = 0; }

bool window_manager_running(SDL_Window* window) {
    Display* display = nullptr;
    Window handle = 0;
    if (!x11_handles(window, display, handle)) return true;
    // Every window manager owns the WM_Sn selection of the screens it manages.
    char name[32];
    std::snprintf(name, sizeof name, "WM_S%d", DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name, False)) != None;
}

bool x11_window_facts(x11_facts& facts) {
    bool found = false;
    run_on_presenter([&] { found = x11_window_facts_here(facts); });
    return found;
}

}  // namespace platform::sdl
