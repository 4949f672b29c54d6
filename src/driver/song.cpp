// Frame clock, song polling and the border-blinking sync callback. count_frame runs on the
// kit's timer thread; on_sync on whichever thread finds its row heard (the audio or timer
// thread, or the main flow inside poll_song). They allocate nothing and touch only the frame
// counter, the border byte and the VGA ports (whose attribute controller is thread-safe).
#include "driver/song.h"

#include "platform/video.h"

std::atomic<int32_t> frame_counter{0};
std::atomic<uint8_t> border_colour{0};

void count_frame() {
    // Atomic integer addition wraps; it never overflows into undefined behaviour.
    frame_counter.fetch_add(1, std::memory_order_relaxed);
}

song_state poll_song(kit::play_handle handle) {
    kit::play_status status{};
    int error = kit::get_status(handle, &status);
    if (error != 0) kit::error_exit(error);
    return {status.position, status.pattern, status.row, status.sync};
}

void on_sync(uint32_t value, uint32_t /*position*/, uint32_t /*row*/) {
    if (value != 66) return;
    uint8_t colour = static_cast<uint8_t>(border_colour.load(std::memory_order_relaxed) ^ 1);
    border_colour.store(colour, std::memory_order_relaxed);
    platform::port_in(0x3DA);        // attribute controller to its address state
    platform::port_out(0x3C0, 0x31); // register 0x11 (overscan), screen kept enabled (bit 5)
    platform::port_out(0x3C0, colour);
}

void song_reset() {
    frame_counter.store(0);
    border_colour.store(0);
}
