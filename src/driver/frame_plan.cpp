// The drawing of a planned frame: the layers of each scene's frame, in the order its list
// gives, on the canvas it is handed. The scene script (timeline.cpp) decides the plans;
// the flow or the frame pool draws them here.
#include "driver/frame_plan.h"

#include <algorithm>
#include <cstring>

#include "display/passes.h"
#include "driver/show.h"
#include "effects/blur.h"
#include "effects/font.h"
#include "effects/zoom.h"
#include "frame.h"

namespace {

// The overlay is all zero between frames: it starts so, and each frame clears again just
// the words it drew, once they have been added. So a frame draws its words onto a cleared
// overlay, as if the whole of it had been cleared, and the passes that add it read only the
// part that can hold words.
word_range planned_words(const frame_canvas& c, const frame_plan& p) {
    word_range drawn;
    draw_planned_words(p.words, c.overlay, drawn);
    return drawn;
}

void clear_words(const frame_canvas& c, const word_range& drawn) {
    if (drawn.end > drawn.first)
        std::memset(c.overlay + drawn.first, 0, static_cast<size_t>(drawn.end - drawn.first) * sizeof(uint32_t));
}

// The tables are the driver's own sum and average tables, so the display may apply their
// rules to whole vectors of pixels. Every frame starts on the buffer that the previous
// `show` cleared: the zoom background, which is what adding it onto the cleared buffer
// gives, is drawn straight into it, and the last add goes straight into `show`: the same
// pixels, fewer passes over the frame.
void add_words(const frame_canvas& c, const word_range& drawn) {
    add_within(*c.screen, c.overlay, drawn.first, drawn.end);
    clear_words(c, drawn);
}

void add_words_and_show(const frame_canvas& c, const word_range& drawn) {
    add_and_show_within(*c.screen, c.overlay, drawn.first, drawn.end);
    clear_words(c, drawn);
}

// The same for a frame of a zoom scene, which has drawn into the zoom's band of rows and
// the rows the rasteriser may fill (its clip rectangle's, taken in either order) only: the
// rest of the buffer is still what the last show left, all zero, and is not gone over.
void add_words_and_show_over_band(const frame_canvas& c, const word_range& drawn) {
    const clip_rect clip = c.screen->clip();
    const int32_t top = std::min({band_first_row, clip.y0, clip.y1});
    const int32_t bottom = std::max({band_last_row, clip.y0, clip.y1});
    // The words are cleared as they are added: those of the frame's words, that is; any
    // past its end (the show does not read them) apart.
    add_show_and_clear_within(*c.screen, c.overlay, drawn.first, drawn.end, top * frame_width,
                              (bottom + 1) * frame_width);
    if (drawn.end > frame_words) clear_words(c, {std::max(drawn.first, frame_words), drawn.end});
}

// Scene 1's blur and show, for a frame drawn into the rasteriser's rows (its clip
// rectangle's, taken in either order) and the words' rows only: the rest of the buffer is
// still what the last show left, all zero, and the blur and the show go over the rows the
// drawing and the blur's smear may have reached (the rest is the inverse table's entry 0).
void blur_and_show_drawn(const frame_canvas& c, const word_range& words) {
    const clip_rect clip = c.screen->clip();
    int32_t top = std::min(clip.y0, clip.y1);
    int32_t bottom = std::max(clip.y0, clip.y1);
    if (words.end > words.first) {
        top = std::min(top, words.first / frame_width);
        bottom = std::max(bottom, (words.end - 1) / frame_width);
    }
    const frame_rows blurred = blur_within(c.screen->buffer(), top, bottom);
    add_and_show_within(*c.screen, c.overlay, 0, 0, blurred.first * frame_width, blurred.end * frame_width);
}

// The zoom background as the first layer of the frame: onto the cleared buffer the add
// through the sum table is the background itself, whose bits 24..31 are already clear,
// and the rows the zoom does not write stay zero in both.
void zoom_onto_screen(const show_state& s, const frame_canvas& c, const frame_plan& p) {
    zoom_frame(*s.zoom_image, c.screen->buffer(), p.zoom_t, p.lights);
}

// The camera paints every face, farthest first; the display fills each as it is passed.
void draw_object(const frame_canvas& c, const space& object) { c.camera->draw(object); }

void set_angles(space& object, const int32_t (&a)[3]) {
    object.set_angles(static_cast<double>(a[0]), static_cast<double>(a[1]), static_cast<double>(a[2]));
}

void pose_and_draw(const frame_canvas& c, space& object, const frame_plan& p) {
    set_angles(object, p.angles[0]);
    draw_object(c, object);
}

// How the object scenes over the zoom end a frame: the object, the words added as the
// frame is shown.
void zoom_object_frame(const show_state& s, const frame_canvas& c, space& object, const frame_plan& p) {
    zoom_onto_screen(s, c, p);
    pose_and_draw(c, object, p);
    add_words_and_show_over_band(c, planned_words(c, p));
}

}  // namespace

frame_canvas canvas_of(show_state& s) {
    return {s.screen.get(), &s.camera, s.overlay.get(), s.background.get(), &s.first, &s.hammer,
            &s.sickle, s.bottle.get(), s.greets.get()};
}

void draw_frame(const show_state& s, const frame_canvas& c, const frame_plan& p) {
    switch (p.scene) {
    case 1: {
        pose_and_draw(c, *c.first, p);
        const word_range drawn = planned_words(c, p);
        add_words(c, drawn);
        blur_and_show_drawn(c, drawn);
        break;
    }
    case 2: zoom_object_frame(s, c, *c.hammer, p); break;
    case 3: {
        zoom_onto_screen(s, c, p);
        set_angles(*c.hammer, p.angles[0]);
        set_angles(*c.sickle, p.angles[1]);
        // Both objects drawn as one, as if merged into one object, so that their faces
        // are sorted together.
        c.camera->draw(*c.hammer, *c.sickle);
        add_words_and_show_over_band(c, planned_words(c, p));
        break;
    }
    case 4: {
        zoom_frame(*s.zoom_image, c.background, p.zoom_t, p.lights);
        const word_range drawn = planned_words(c, p);
        // Both layers onto the cleared buffer, shown in one pass. The zoom fills only its
        // band of the background, which is zero elsewhere (it starts so, and nothing else
        // draws into it).
        show_layers_within(*c.screen, c.background, c.overlay, drawn.first, drawn.end, band_first_row * frame_width,
                           (band_last_row + 1) * frame_width);
        clear_words(c, drawn);
        break;
    }
    case 5: zoom_object_frame(s, c, *c.bottle, p); break;
    case 6: zoom_object_frame(s, c, *c.greets, p); break;
    case 7: {
        pose_and_draw(c, *c.first, p);
        const word_range drawn = planned_words(c, p);
        blend_by_rule(*c.screen, s.logo.get(), s.average_table.get(), blend_rule::average);
        add_words_and_show(c, drawn);
        break;
    }
    }
}
