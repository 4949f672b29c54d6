// Video seam: the mode switch, the 320 x 200 frame memory and the VGA ports the display
// writes. Back-ends (headless, SDL window) are chosen at link time.
//
// Ports kept by every back-end:
//   0x3C8  DAC write index         0x3C9  DAC data: red, green, blue (6 bits), index advances
//   0x3DA  input status 1 (read: puts the attribute controller into its address state)
//   0x3C0  attribute controller: index, then data; index 0x11 (with bit 5 set) = overscan
#pragma once

#include <cstdint>

#include "frame.h"

namespace platform {

constexpr int mode_text = 0x03;
constexpr int mode_graphics = 0x13;
using ::frame_height;
using ::frame_width;
constexpr int frame_bytes = frame_words;  // one palette index per pixel

// 3: text (the terminal; the window, if any, goes away). 0x13: 320 x 200 x 256 colours.
// A graphics mode that cannot be set ends the program with a message and status 1.
void set_video_mode(int mode);
int video_mode();

// The 64000 bytes of palette indices that are shown in mode 0x13, row-major.
uint8_t* frame_memory();

// Port access. Safe to call from the timer or audio thread for the attribute controller
// (the border colour); the DAC is written by the main flow only.
void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);

// A new picture is complete in the frame memory (called by the display's `show`): put it
// on the screen. Paced to at most once per display refresh where a screen exists.
void present_frame();
// Only the palette changed (the white flash): put that on the screen too, so that it is
// seen for at least one refresh.
void present_palette();

// The main flow is waiting (for the music, or between loads): keep the window alive.
void idle();

// The show's logo (`width` x `height` words 0x00RRGGBB, row-major) as the window's icon,
// for this window and any opened later. A back-end without windows ignores it.
void set_window_icon(const uint32_t* words, int width, int height);

}  // namespace platform
