// capture's PNG writer, timed on the screen as the last frame left it.
#include "capture_rows.h"

#include <string>

#include "platform/headless.h"
#include "platform/video.h"
#include "png_queue.h"

// Encodes whatever the last frame left in memory, so bench_capture draws scene 7 first.
void bench_png_frame(bench::report& out) {
    const std::string name = "capture/png frame";
    if (!bench::wanted(name)) return;
    png::encoder encoder(6);
    capture::screen_scratch scratch;
    const capture::picture_layout layout;
    // An untimed run gives the size for the note; the timed runs reuse its encoder and scratch.
    const size_t bytes =
        capture::screen_png(encoder, layout, headless::ports(), platform::frame_memory(), scratch).size();
    const double us = bench::time_us([&] {
        capture::screen_png(encoder, layout, headless::ports(), platform::frame_memory(), scratch);
    });
    // The -1 marks a figure without a memory floor.
    out.add({name, us, -1, "672 x 512, " + std::to_string(bytes / 1000) + " KB"});
}
