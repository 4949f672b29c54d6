// Fuzz target: the kit's whole module loading path on any bytes: the file read, the
// playback library's loader, the scan for sync commands and their removal from the
// loaded song, then the module freed again; the show's course through the song (a few
// seconds of it, walked muted as the show's planning walks it); and the same seconds
// mixed, as the player mixes them for the sound.
#include <cstdint>
#include <cstdlib>

#include "fuzz_file.h"
#include "driver/play_order.h"
#include "kit/kit.h"
#include "kit/song_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::memory_file file("hmm.xm");
    file.set(data, size);
    kit::module* m = nullptr;
    if (kit::load_module(file.path(), 1, &m) == kit::ok) {
        if (kit::free_module(m) != kit::ok) std::abort();
    }
    const play_order order = play_order_of({data, size}, 3);
    never_ends_reason(order, 3);
    kit::song_outline outline;
    uint64_t frames = 0;
    kit::walk_song({data, size}, outline, [&](const kit::walked_tick& t) {
        frames += t.frames;
        return frames < 3 * 44100;
    }, false);
    return 0;
}
