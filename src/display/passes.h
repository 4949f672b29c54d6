// The passes a planned frame is drawn with (driver/frame_plan.cpp), over the display's
// buffer and frame: blends for a caller that vouches for its table's rule, so that the
// rule can be applied to whole vectors of pixels, and fused forms that add a layer and
// show in one pass over the frame. Each gives the bytes of the display's own blend and
// show done one after the other.
#pragma once

#include <cstdint>

#include "display/vga.h"

// What a blend table holds, as its caller knows it: any table, the sum table
// (entry [a][b] = min(a + b, 255)) or the average table ((a + b) / 2).
enum class blend_rule { any, sum, average };

// screen.blend(image, table), for a table that holds `rule`.
void blend_by_rule(vga& screen, const uint32_t* image, const uint8_t* table, blend_rule rule);

// The forms for a layer that is zero outside frame words [first, end) (the floating
// words), which pass over the rest of the frame without reading the layer:
// - the blend of `image` through the sum table within [first, end) only; the buffer
//   outside is left as it is, bits 24..31 included (for a frame that is blurred or shown
//   next, as neither looks at those bits);
void add_within(vga& screen, const uint32_t* image, int32_t first, int32_t end);
// - that blend over the whole frame followed by show, in one pass;
void add_and_show_within(vga& screen, const uint32_t* image, int32_t first, int32_t end);
// - the same for a buffer that is zero outside frame words [drawn_first, drawn_end) (the
//   rows a frame drew into), which is neither read nor written there;
void add_and_show_within(vga& screen, const uint32_t* image, int32_t first, int32_t end, int32_t drawn_first,
                         int32_t drawn_end);
// - the same, the layer's words cleared as they are read: after it the layer is zero
//   everywhere, for a layer that is zero outside [first, end) (the range is widened to
//   whole groups of eight words, which are zero there already);
void add_show_and_clear_within(vga& screen, uint32_t* layer, int32_t first, int32_t end, int32_t drawn_first,
                               int32_t drawn_end);
// - on a buffer that show has just cleared: `under` then `over` blended through the sum
//   table, then show. The buffer is never written, as it is already what show leaves.
void show_layers_within(vga& screen, const uint32_t* under, const uint32_t* over, int32_t first,
                        int32_t end);
// - the same for an `under` that is zero outside frame words [drawn_first, drawn_end),
//   which is not read there.
void show_layers_within(vga& screen, const uint32_t* under, const uint32_t* over, int32_t first, int32_t end,
                        int32_t drawn_first, int32_t drawn_end);
