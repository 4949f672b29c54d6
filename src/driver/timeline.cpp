// The scene timeline. Every frame starts from the cleared true-colour buffer that `show`
// left behind; layers are added through the sum table or averaged through the average
// table; every frame ends with `show` and a poll of the song. Motion advances by fixed
// steps per drawn frame, and the song position alone decides when a scene ends.
#include "driver/timeline.h"

#include <cstring>

#include "arith.h"
#include "driver/scenes.h"
#include "driver/song.h"
#include "effects/blur.h"
#include "effects/font.h"
#include "effects/zoom.h"
#include "driver/images.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

void words(show_state& s) {
    std::memset(s.overlay.get(), 0, frame_words * sizeof(uint32_t));
    draw_words(song.position, s.overlay.get());
}

// The tables are the driver's own sum and average tables, so the display may apply their
// rules to whole vectors of pixels. Every frame starts on the buffer that the previous
// `show` cleared, which lets the first layer be laid rather than added, and the last add
// go straight into `show`: the same pixels, fewer passes over the frame.
void add(show_state& s, const uint32_t* image) {
    s.screen->blend(image, s.sum_table.get(), blend_rule::sum);
}

void add_first(show_state& s, const uint32_t* image) { s.screen->blend_onto_cleared(image); }

void add_and_show(show_state& s, const uint32_t* image) {
    s.screen->blend_and_show(image, s.sum_table.get(), blend_rule::sum);
}

void zoom_background(show_state& s) {
    zoom_frame(s.zoom_image.get(), s.background.get(), s.m3);
}

void set_angles(space& object, int32_t a, int32_t b, int32_t c) {
    object.set_angles(static_cast<double>(a), static_cast<double>(b), static_cast<double>(c));
}

bool scene_over(int scene) {
    return platform::key_waiting() || song.position >= scene_threshold[scene];
}

void scene1(show_state& s, void (*poll)()) {
    set_angles(s.first, s.m1, s.m2, s.m3);
    s.m1 = wrap::add(s.m1, 1);
    s.m2 = wrap::add(s.m2, 1);
    s.m3 = wrap::add(s.m3, 1);
    s.camera.draw(s.first);
    words(s);
    add(s, s.overlay.get());
    blur(s.screen->buffer);
    s.screen->show();
    poll();
}

void scene2(show_state& s, void (*poll)()) {
    zoom_background(s);
    add_first(s, s.background.get());
    s.m3 = wrap::add(s.m3, 3);
    s.m1 = wrap::add(s.m1, 2);
    set_angles(s.hammer, s.m1, s.m2, s.m3);
    s.m2 = wrap::add(s.m2, 1);
    s.camera.draw(s.hammer);
    words(s);
    add_and_show(s, s.overlay.get());
    poll();
}

void scene3(show_state& s, void (*poll)()) {
    zoom_background(s);
    add_first(s, s.background.get());
    s.m3 = wrap::add(s.m3, 2);
    s.m1 = wrap::add(s.m1, 2);
    set_angles(s.hammer, s.m1, s.m2, s.m3);
    s.m2 = wrap::add(s.m2, 1);
    set_angles(s.sickle, wrap::div(s.m3, 2), s.m1, wrap::mul(2, s.m2));
    // Both objects drawn as one, so that their faces are sorted together.
    space both;
    both.merge(s.hammer);
    both.merge(s.sickle);
    s.camera.draw(both);
    words(s);
    add_and_show(s, s.overlay.get());
    poll();
}

void scene4(show_state& s, void (*poll)()) {
    zoom_background(s);
    words(s);
    // Both layers onto the cleared buffer, shown in one pass.
    s.screen->show_layers_on_cleared(s.background.get(), s.overlay.get());
    s.m3 = wrap::add(s.m3, 1);
    poll();
    // Checked once per drawn frame, so a row held for several frames lights several lamps.
    if ((song.row & 63) == 0 && light_count < 5) ++light_count;
}

void scene5_6(show_state& s, space& object, void (*poll)()) {
    zoom_background(s);
    add_first(s, s.background.get());
    s.m2 = wrap::sub(s.m2, 4);
    s.m1 = wrap::add(s.m1, 2);
    s.m3 = wrap::add(s.m3, 4);
    set_angles(object, s.m3, s.m1, s.m2);
    s.camera.draw(object);
    words(s);
    add_and_show(s, s.overlay.get());
    poll();
}

void scene7(show_state& s, void (*poll)()) {
    set_angles(s.first, s.m1, s.m2, s.m3);
    s.m1 = wrap::add(s.m1, 1);
    s.m2 = wrap::add(s.m2, 1);
    s.m3 = wrap::add(s.m3, 1);
    s.camera.draw(s.first);
    words(s);
    s.screen->blend(s.logo.get(), s.average_table.get(), blend_rule::average);
    add_and_show(s, s.overlay.get());
    poll();
}

void play_scene(show_state& s, int scene) {
    s.scene = scene;
    do {
        scene_frame(s, scene, poll_song);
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

void scene_frame(show_state& s, int scene, void (*poll)()) {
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

const show_state* current_show = nullptr;

void run_timeline(show_state& s) {
    current_show = &s;
    // The pictures start at row 32 of the first position; the wait ignores the keyboard.
    // A song whose first position never gets there (a single short pattern that loops)
    // would hold them back for ever, so the wait also ends once the rows of position 0
    // start over.
    uint32_t last_row = 0;
    do {
        poll_song();
        platform::idle();
        if (song.position == 0 && song.row < last_row) break;
        last_row = song.row;
    } while (song.position == 0 && song.row < 32);

    play_scene(s, 1);
    for (int scene = 2; scene <= 7; ++scene) {
        if (!change_to(s, scene)) {
            current_show = nullptr;
            return;
        }
        play_scene(s, scene);
    }
    // The screen stays white until text mode returns.
    s.screen->flash_white();
    current_show = nullptr;
}
