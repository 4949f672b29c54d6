// The scene timeline. Every frame starts from the cleared true-colour buffer that `show`
// left behind; layers are added through the sum table or averaged through the average
// table; every frame ends with `show` and a poll of the song. Motion advances by fixed
// steps per drawn frame, and the song position alone decides when a scene ends.
#include "driver/timeline.h"

#include <cstring>
#include <functional>

#include "arith.h"
#include "display/passes.h"
#include "driver/data_files.h"
#include "driver/scenes.h"
#include "driver/song.h"
#include "effects/blur.h"
#include "effects/font.h"
#include "effects/zoom.h"
#include "platform/keyboard.h"
#include "platform/video.h"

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

// The zoom background as the first layer of the frame: onto the cleared buffer the add
// through the sum table is the background itself, whose bits 24..31 are already clear,
// and the rows the zoom does not write stay zero in both.
void zoom_onto_screen(const show_state& s, const frame_canvas& c, const frame_plan& p) {
    zoom_frame(s.zoom_image.get(), c.screen->buffer(), p.zoom_t, p.lights);
}

// The camera sets every face up as it paints it, farthest first; the display fills them
// all once the object is done, in the same order.
void draw_object(const frame_canvas& c, const space& object) {
    c.screen->begin_batch();
    c.camera->draw(object);
    c.screen->end_batch();
}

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
    add_words_and_show(c, planned_words(c, p));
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
        add_words(c, planned_words(c, p));
        blur(c.screen->buffer());
        c.screen->show();
        break;
    }
    case 2: zoom_object_frame(s, c, *c.hammer, p); break;
    case 3: {
        zoom_onto_screen(s, c, p);
        set_angles(*c.hammer, p.angles[0]);
        set_angles(*c.sickle, p.angles[1]);
        // Both objects drawn as one, so that their faces are sorted together.
        space both;
        both.merge(*c.hammer);
        both.merge(*c.sickle);
        draw_object(c, both);
        add_words_and_show(c, planned_words(c, p));
        break;
    }
    case 4: {
        zoom_frame(s.zoom_image.get(), c.background, p.zoom_t, p.lights);
        const word_range drawn = planned_words(c, p);
        // Both layers onto the cleared buffer, shown in one pass.
        show_layers_within(*c.screen, c.background, c.overlay, drawn.first, drawn.end);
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

namespace {

// The frame drawn here on the show's own canvas, or handed to the painter.
void paint(show_state& s, const frame_plan& p) {
    if (s.painter) s.painter->paint(s, p);
    else if (p.draw) draw_frame(s, canvas_of(s), p);
    else if (!s.observer || !s.observer->playing_ahead()) platform::present_frame();
}

frame_plan plan_for(const show_state& s, int scene) {
    frame_plan p;
    p.scene = scene;
    p.zoom_t = s.m3;
    p.lights = light_count;
    return p;
}

void store_angles(int32_t (&to)[3], int32_t a, int32_t b, int32_t c) {
    to[0] = a;
    to[1] = b;
    to[2] = c;
}

// Scenes 1 and 7: the first object turned by the counters, which then all step by one.
void turn_first(show_state& s, frame_plan& p) {
    store_angles(p.angles[0], s.m1, s.m2, s.m3);
    s.m1 = wrap::add(s.m1, 1);
    s.m2 = wrap::add(s.m2, 1);
    s.m3 = wrap::add(s.m3, 1);
}

// Scenes 2 and 3 turn the hammer alike; only the step of the third counter differs.
void turn_hammer(show_state& s, frame_plan& p, int32_t third_step) {
    s.m3 = wrap::add(s.m3, third_step);
    s.m1 = wrap::add(s.m1, 2);
    store_angles(p.angles[0], s.m1, s.m2, s.m3);
    s.m2 = wrap::add(s.m2, 1);
}

bool scene_over(int scene) {
    return platform::key_waiting() || song.position >= scene_threshold[scene];
}

}  // namespace

// The counters step and the words take their draws as each scene's list says; the plan
// keeps what the drawing needs of them.
void scene_frame(show_state& s, int scene, const std::function<void()>& poll) {
    frame_plan p = plan_for(s, scene);
    switch (scene) {
    case 1:
    case 7:
        turn_first(s, p);
        break;
    case 2: turn_hammer(s, p, 3); break;
    case 3:
        turn_hammer(s, p, 2);
        store_angles(p.angles[1], wrap::div(s.m3, 2), s.m1, wrap::mul(2, s.m2));
        break;
    case 5:
    case 6:
        s.m2 = wrap::sub(s.m2, 4);
        s.m1 = wrap::add(s.m1, 2);
        s.m3 = wrap::add(s.m3, 4);
        store_angles(p.angles[0], s.m3, s.m1, s.m2);
        break;
    }
    p.words = plan_words(song.position);
    p.draw = !s.observer || s.observer->wants_pixels(s);
    paint(s, p);
    if (scene == 4) s.m3 = wrap::add(s.m3, 1);
    poll();
    // Checked once per drawn frame, so a row held for several frames lights several lamps.
    if (scene == 4 && (song.row & 63) == 0 && light_count < 5) ++light_count;
}

namespace {

void play_scene(show_state& s, int scene, const std::function<void()>& poll) {
    s.scene = scene;
    do {
        scene_frame(s, scene, poll);
    } while (!scene_over(scene));
}

// The change into `scene`; false when a waiting key sends the show to shutdown instead.
bool change_to(show_state& s, int scene) {
    // The change from the fourth scene to the fifth does not look at the keyboard.
    if (scene != 5 && platform::key_waiting()) return false;
    s.screen->flash_white();
    // The frames drawn elsewhere read the objects and images that the preparation changes.
    if (s.painter) s.painter->settle();
    prepare_scene(s, scene);
    if (s.painter) s.painter->refresh(s);
    s.screen->restore_palette();
    return true;
}

}  // namespace

void prepare_scene(show_state& s, int scene) {
    switch (scene) {
    case 2:
        s.camera.camera.z = -7000;
        s.zoom_image.reset(load_image("suumi1.raw", "suumi1.pal"));
        zoom_setup();
        s.load_object(s.hammer, "vasara.raw", "vasara.pal", "vasara.s3d", 1.0);
        break;
    case 3:
        s.load_object(s.sickle, "sirppi.raw", "sirppi.pal", "sirppi.s3d", 1.0);
        break;
    case 4:
        s.zoom_image.reset(load_image("suumi2.raw", "suumi2.pal"));
        break;
    case 5:
        s.bottle = std::make_unique<space>();
        s.load_object(*s.bottle, "pullo.raw", "pullo.pal", "bottle.s3d", 0.6);
        break;
    case 6:
        s.bottle.reset();
        s.greets = std::make_unique<space>();
        s.load_object(*s.greets, "greets.raw", "greets.pal", "greets.s3d", 3.0);
        break;
    case 7:
        s.greets.reset();
        break;
    }
}

namespace {

void play_show(show_state& s, const std::function<void()>& poll) {
    // The pictures start at row 32 of the first position; the wait ignores the keyboard.
    // A song whose first position never gets there (a single short pattern that loops)
    // would hold them back for ever, so the wait also ends once the rows of position 0
    // start over.
    uint32_t last_row = 0;
    do {
        poll();
        if (!s.observer || !s.observer->playing_ahead()) platform::idle();
        if (song.position == 0 && song.row < last_row) break;
        last_row = song.row;
    } while (song.position == 0 && song.row < 32);

    play_scene(s, 1, poll);
    for (int scene = 2; scene <= 7; ++scene) {
        if (!change_to(s, scene)) return;
        play_scene(s, scene, poll);
    }
    // The screen stays white until text mode returns.
    s.screen->flash_white();
}

}  // namespace

void run_timeline(show_state& s, show_observer* observer, frame_painter* painter) {
    s.painter = painter;
    s.observer = observer;
    if (painter) painter->refresh(s);
    if (observer) observer->timeline_started(s);
    if (observer) {
        play_show(s, [&s, observer] {
            poll_song();
            observer->on_poll(song, s);
        });
    } else {
        play_show(s, poll_song);
    }
    // Every frame drawn and delivered before the observer hears the end.
    if (painter) painter->settle();
    s.painter = nullptr;
    s.observer = nullptr;
    if (observer) observer->timeline_ended();
}
