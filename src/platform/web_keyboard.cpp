// The keyboard seam of the web back-end: the page's key presses, as DOS getch codes (the
// page turns them into codes; Alt+Enter and F11 toggle full screen there and are not
// keys), in a small keyboard buffer. The same keys serve text mode and graphics mode. On
// the virtual clock a key can be set to wait from a given frame on. While the show waits
// for a key the page is told, so that a tap can give one on a screen without keys.
#include <emscripten.h>

#include "platform/keyboard.h"
#include "platform/web.h"

// The page's queue of codes: the oldest, or -1 when there is none.
EM_JS(int, js_take_key, (), { return Module.page.takeKey(); });
// Whether the show waits for a key (the page then offers a tap or click for one).
EM_JS(void, js_waiting_for_key, (int waiting), { Module.page.waitingForKey(waiting !== 0); });

namespace web {
namespace {

// Like the BIOS keyboard buffer: a ring of codes; a key arriving when it is full is lost.
constexpr int queue_size = 64;
int queue[queue_size];
int queue_head = 0;
int queue_count = 0;
int64_t waiting_from_frame = -1;

bool frame_key_waiting() { return waiting_from_frame >= 0 && frames_presented() >= waiting_from_frame; }

}  // namespace

void set_key_waiting_from_frame(int64_t frames) { waiting_from_frame = frames; }

void take_page_keys() {
    if (virtual_clock()) return;
    for (int code = js_take_key(); code >= 0; code = js_take_key()) {
        if (queue_count == queue_size) continue;
        queue[(queue_head + queue_count) % queue_size] = code;
        ++queue_count;
    }
}

}  // namespace web

namespace platform {

bool key_waiting() {
    web::take_page_keys();
    return web::queue_count > 0 || web::frame_key_waiting();
}

int read_key() {
    bool told = false;
    for (;;) {
        web::take_page_keys();
        if (web::queue_count > 0) {
            const int code = web::queue[web::queue_head];
            web::queue_head = (web::queue_head + 1) % web::queue_size;
            --web::queue_count;
            if (told) js_waiting_for_key(0);
            return code;
        }
        // The virtual clock has no one to press a key: the end of input, which is not Esc.
        if (web::virtual_clock()) return ' ';
        if (!told) js_waiting_for_key(1);
        told = true;
        web::yield(10);
    }
}

}  // namespace platform
