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
word_range words(show_state& s) {
    word_range drawn;
    draw_words(song.position, s.overlay.get(), drawn);
    return drawn;
}

void clear_words(show_state& s, const word_range& drawn) {
    if (drawn.end > drawn.first)
        std::memset(s.overlay.get() + drawn.first, 0, static_cast<size_t>(drawn.end - drawn.first) * sizeof(uint32_t));
}

// The tables are the driver's own sum and average tables, so the display may apply their
// rules to whole vectors of pixels. Every frame starts on the buffer that the previous
// `show` cleared: the zoom background, which is what adding it onto the cleared buffer
// gives, is drawn straight into it, and the last add goes straight into `show`: the same
// pixels, fewer passes over the frame.
void add_words(show_state& s, const word_range& drawn) {
    add_within(*s.screen, s.overlay.get(), drawn.first, drawn.end);
    clear_words(s, drawn);
}

void add_words_and_show(show_state& s, const word_range& drawn) {
    add_and_show_within(*s.screen, s.overlay.get(), drawn.first, drawn.end);
    clear_words(s, drawn);
}

// The zoom background as the first layer of the frame: onto the cleared buffer the add
// through the sum table is the background itself, whose bits 24..31 are already clear,
// and the rows the zoom does not write stay zero in both.
void zoom_onto_screen(show_state& s) {
    zoom_frame(s.zoom_image.get(), s.screen->buffer(), s.m3);
}

void zoom_background(show_state& s) {
    zoom_frame(s.zoom_image.get(), s.background.get(), s.m3);
}

// The camera sets every face up as it paints it, farthest first; the display fills them
// all once the object is done, in the same order, sharing the rows among the workers.
void draw_object(show_state& s, const space& object) {
    s.screen->begin_batch();
    s.camera.draw(object);
    s.screen->end_batch();
}

void set_angles(space& object, int32_t a, int32_t b, int32_t c) {
    object.set_angles(static_cast<double>(a), static_cast<double>(b), static_cast<double>(c));
}

// Scenes 1 and 7: the first object turned by the counters, which then all step by one,
// and drawn.
void draw_first_object(show_state& s) {
    set_angles(s.first, s.m1, s.m2, s.m3);
    s.m1 = wrap::add(s.m1, 1);
    s.m2 = wrap::add(s.m2, 1);
    s.m3 = wrap::add(s.m3, 1);
    draw_object(s, s.first);
}

// Scenes 2 and 3 turn the hammer alike; only the step of the third counter differs.
void turn_hammer(show_state& s, int32_t third_step) {
    s.m3 = wrap::add(s.m3, third_step);
    s.m1 = wrap::add(s.m1, 2);
    set_angles(s.hammer, s.m1, s.m2, s.m3);
    s.m2 = wrap::add(s.m2, 1);
}

// How the object scenes over the zoom end a frame: the object, the words added as the
// frame is shown, the poll.
void draw_and_show(show_state& s, const space& object, const std::function<void()>& poll) {
    draw_object(s, object);
    add_words_and_show(s, words(s));
    poll();
}

bool scene_over(int scene) {
    return platform::key_waiting() || song.position >= scene_threshold[scene];
}

void scene1(show_state& s, const std::function<void()>& poll) {
    draw_first_object(s);
    const word_range drawn = words(s);
    add_words(s, drawn);
    blur(s.screen->buffer());
    s.screen->show();
    poll();
}

void scene2(show_state& s, const std::function<void()>& poll) {
    zoom_onto_screen(s);
    turn_hammer(s, 3);
    draw_and_show(s, s.hammer, poll);
}

void scene3(show_state& s, const std::function<void()>& poll) {
    zoom_onto_screen(s);
    turn_hammer(s, 2);
    set_angles(s.sickle, wrap::div(s.m3, 2), s.m1, wrap::mul(2, s.m2));
    // Both objects drawn as one, so that their faces are sorted together.
    space both;
    both.merge(s.hammer);
    both.merge(s.sickle);
    draw_and_show(s, both, poll);
}

void scene4(show_state& s, const std::function<void()>& poll) {
    zoom_background(s);
    const word_range drawn = words(s);
    // Both layers onto the cleared buffer, shown in one pass.
    show_layers_within(*s.screen, s.background.get(), s.overlay.get(), drawn.first, drawn.end);
    clear_words(s, drawn);
    s.m3 = wrap::add(s.m3, 1);
    poll();
    // Checked once per drawn frame, so a row held for several frames lights several lamps.
    if ((song.row & 63) == 0 && light_count < 5) ++light_count;
}

void scene5_6(show_state& s, space& object, const std::function<void()>& poll) {
    zoom_onto_screen(s);
    s.m2 = wrap::sub(s.m2, 4);
    s.m1 = wrap::add(s.m1, 2);
    s.m3 = wrap::add(s.m3, 4);
    set_angles(object, s.m3, s.m1, s.m2);
    draw_and_show(s, object, poll);
}

void scene7(show_state& s, const std::function<void()>& poll) {
    draw_first_object(s);
    const word_range drawn = words(s);
    blend_by_rule(*s.screen, s.logo.get(), s.average_table.get(), blend_rule::average);
    add_words_and_show(s, drawn);
    poll();
}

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
    prepare_scene(s, scene);
    s.screen->restore_palette();
    return true;
}

}  // namespace

void scene_frame(show_state& s, int scene, const std::function<void()>& poll) {
    switch (scene) {
    case 1: scene1(s, poll); break;
    case 2: scene2(s, poll); break;
    case 3: scene3(s, poll); break;
    case 4: scene4(s, poll); break;
    case 5: scene5_6(s, *s.bottle, poll); break;
    case 6: scene5_6(s, *s.greets, poll); break;
    case 7: scene7(s, poll); break;
    }
}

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
        platform::idle();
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

void run_timeline(show_state& s, show_observer* observer) {
    if (!observer) {
        play_show(s, poll_song);
        return;
    }
    observer->timeline_started(s);
    play_show(s, [&s, observer] {
        poll_song();
        observer->on_poll(song, s);
    });
    observer->timeline_ended();
}
