// The scene script: the start wait, the frames of each scene planned from the motion
// counters and the song position (drawn by driver/frame_plan.cpp, here or by a painter),
// the polls of the song, and the scene changes with their flashes and loads. Motion
// advances by fixed steps per frame, and the song position alone decides when a scene ends.
#include "driver/timeline.h"

#include "arith.h"
#include "driver/data_files.h"
#include "driver/scenes.h"
#include "effects/font.h"
#include "effects/zoom.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

// A zoom background's picture read and laid out for the zoom.
std::unique_ptr<zoom_picture> load_zoom_picture(const char* image, const char* palette) {
    const std::unique_ptr<uint32_t[]> pixels(load_image(image, palette));
    return std::make_unique<zoom_picture>(pixels.get());
}

// The frame drawn here on the show's own canvas, or handed to the painter.
void paint(show_state& s, const show_run& run, const frame_plan& p) {
    if (run.painter) run.painter->paint(s, p);
    else if (p.draw) draw_frame(s, canvas_of(s), p);
    else if (!run.observer || !run.observer->playing_ahead()) platform::present_frame();
}

frame_plan plan_for(const show_state& s, int scene) {
    frame_plan p;
    p.scene = scene;
    p.zoom_t = s.m3;
    p.lights = s.lights;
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

bool scene_over(const show_state& s, int scene) {
    return platform::key_waiting() || s.song.position >= scene_threshold[scene];
}

// The song asked where it stands, and the observer told.
void poll(show_state& s, const show_run& run) {
    if (run.poll) s.song = run.poll();
    if (run.observer) run.observer->on_poll(s.song, s);
}

}  // namespace

// The counters step and the words take their draws as each scene's list says; the plan
// keeps what the drawing needs of them.
void scene_frame(show_state& s, int scene, const show_run& run) {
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
    p.words = plan_words(s.song.position);
    p.draw = !run.observer || run.observer->wants_pixels(s);
    paint(s, run, p);
    if (scene == 4) s.m3 = wrap::add(s.m3, 1);
    poll(s, run);
    // Checked once per drawn frame, so a row held for several frames lights several lamps.
    if (scene == 4 && (s.song.row & 63) == 0 && s.lights < 5) ++s.lights;
}

namespace {

void play_scene(show_state& s, int scene, const show_run& run) {
    s.scene = scene;
    do {
        scene_frame(s, scene, run);
    } while (!scene_over(s, scene));
}

// The change into `scene`; false when a waiting key sends the show to shutdown instead.
bool change_to(show_state& s, int scene, const show_run& run) {
    // The change from the fourth scene to the fifth does not look at the keyboard.
    if (scene != 5 && platform::key_waiting()) return false;
    s.screen->flash_white();
    // The frames drawn elsewhere read the objects and images that the preparation changes.
    if (run.painter) run.painter->settle();
    prepare_scene(s, scene);
    if (run.painter) run.painter->refresh(s);
    s.screen->restore_palette();
    return true;
}

}  // namespace

void prepare_scene(show_state& s, int scene) {
    switch (scene) {
    case 2:
        s.camera.camera.z = -7000;
        s.zoom_image = load_zoom_picture("suumi1.raw", "suumi1.pal");
        zoom_setup();
        s.lights = 0;
        s.load_object(s.hammer, "vasara.raw", "vasara.pal", "vasara.s3d", 1.0);
        break;
    case 3:
        s.load_object(s.sickle, "sirppi.raw", "sirppi.pal", "sirppi.s3d", 1.0);
        break;
    case 4:
        s.zoom_image = load_zoom_picture("suumi2.raw", "suumi2.pal");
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

void play_show(show_state& s, const show_run& run) {
    // The pictures start at row 32 of the first position; the wait ignores the keyboard.
    // A song whose first position never gets there (a single short pattern that loops)
    // would hold them back for ever, so the wait also ends once the rows of position 0
    // start over.
    uint32_t last_row = 0;
    do {
        poll(s, run);
        if (!run.observer || !run.observer->playing_ahead()) platform::idle();
        if (s.song.position == 0 && s.song.row < last_row) break;
        last_row = s.song.row;
    } while (s.song.position == 0 && s.song.row < 32);

    play_scene(s, 1, run);
    for (int scene = 2; scene <= 7; ++scene) {
        if (!change_to(s, scene, run)) return;
        play_scene(s, scene, run);
    }
    // The screen stays white until text mode returns.
    s.screen->flash_white();
}

}  // namespace

void run_timeline(show_state& s, const show_run& run) {
    if (run.painter) run.painter->refresh(s);
    if (run.observer) run.observer->timeline_started(s);
    play_show(s, run);
    // Every frame drawn and delivered before the observer hears the end.
    if (run.painter) run.painter->settle();
    if (run.observer) run.observer->timeline_ended();
}
