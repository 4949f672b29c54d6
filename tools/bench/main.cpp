// bench: how long the show's work takes on this machine, headless, unpaced.
//
//   bench [--data DIR] [--json FILE] [--min-time SECONDS] [--quick] [--only PART] [--threads N]
//
// --quick leaves out the 100 000-face draws; --only measures just the figures whose name
// contains PART; --threads N draws the scene figures' frames N side by side, as `capture`
// does, and gives the time per frame of that flow (default 1: the caller alone).
//
// Figures: a frame of each scene 1..7, composed by the timeline's own frame code (the time
// per frame over the same 256 frames from the scene's start for every run, the objects
// turning from frame to frame, the words of the scene's first song position, the zoom with
// 0 and 5 lights); the camera's draw of each scene's object (scene 3: both as
// one); the passes a frame is made of (the last add and show over the whole frame and over
// the zoom's band alone); the start-up pieces; and the
// camera's draw of made-up objects of 1 000 to 100 000 faces, listed in random order and
// from far to near. Each frame figure is set beside its floor: memset and memcpy over the
// bytes its full-frame passes read and write, measured in the same run.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "args.h"
#include "arith.h"
#include "capture_rows.h"
#include "display/palette.h"
#include "display/passes.h"
#include "display/random.h"
#include "driver/data_files.h"
#include "driver/frame_pool.h"
#include "driver/scenes.h"
#include "driver/show.h"
#include "driver/song.h"
#include "effects/blur.h"
#include "effects/font.h"
#include "effects/zoom.h"
#include "frame.h"
#include "harness.h"
#include "io/file.h"
#include "kit/song_walk.h"
#include "platform/headless.h"
#include "workers.h"

namespace {

// Bytes streamed by each full-frame pass (frames, overlay and background buffers, logo,
// frame memory; look-up tables and textures are not counted). The zoom writes and samples
// rows 40..159 only, the blur rewrites rows 1..198, `show` reads the frame and writes the
// frame memory and the cleared frame.
constexpr size_t frame_bytes = frame_words * 4;
constexpr size_t band_bytes = frame_width * band_height * 4;
constexpr bench::traffic zoom_pass{band_bytes, band_bytes};
constexpr bench::traffic blend_pass{2 * frame_bytes, frame_bytes};
constexpr bench::traffic words_pass{0, frame_bytes};
constexpr bench::traffic blur_pass{frame_bytes, frame_width * (frame_height - 2) * 4};
constexpr bench::traffic show_pass{frame_bytes, frame_words + frame_bytes};
// The same within the zoom's band, the overlay read whole and the frame memory written whole.
constexpr bench::traffic band_show_pass{frame_bytes + band_bytes, frame_words + band_bytes};

bench::traffic operator+(bench::traffic a, bench::traffic b) {
    return {a.read + b.read, a.written + b.written};
}

// The passes of each scene's frame, in the timeline's composition.
bench::traffic scene_traffic(int scene) {
    switch (scene) {
    case 1: return words_pass + blend_pass + blur_pass + show_pass;
    case 7: return words_pass + blend_pass + blend_pass + show_pass;
    default: return zoom_pass + blend_pass + words_pass + blend_pass + show_pass;
    }
}

// The blends as the frames use them (the caller vouches for the table's rule).
#define BLEND_SUM(screen, image, table) blend_by_rule(screen, image, table, blend_rule::sum)
#define BLEND_AVERAGE(screen, image, table) blend_by_rule(screen, image, table, blend_rule::average)

struct options {
    std::string data = BENCH_DATA_DIR;
    std::string json;
    double min_time = 0.25;
    bool quick = false;
    std::string only;
    int threads = 1;
};

// A figure without a floor.
void run(bench::report& out, const std::string& name, const std::function<void()>& work,
         const std::string& note = "") {
    if (!bench::wanted(name)) return;
    out.add({name, bench::time_us(work), -1, note});
}

// A figure over full-frame passes, set beside the floor of their traffic; `work` makes
// `frames` frames.
void run_frame(bench::report& out, const std::string& name, const std::function<void()>& work,
               const bench::traffic& t, int frames = 1) {
    if (!bench::wanted(name)) return;
    const double us = bench::time_us(work) / frames;
    char note[96];
    std::snprintf(note, sizeof note, "reads %zu KB, writes %zu KB", t.read / 1000, t.written / 1000);
    out.add({name, us, bench::floor_us(t), note});
}

// Frames in each timed unit of a scene figure: enough for the objects to turn through
// poses of every cost (a frame's time varies by some 20 % with the pose).
constexpr int scene_unit_frames = 256;

// One scene's frame as the timeline draws it, with the words of the scene's first song
// position: the time per frame of a unit of frames in which the objects turn and the zoom
// moves, each unit from the counters as found, so that every unit, and every build timed
// on this machine, draws the same poses. (Frames drawn on from wherever the last run
// stopped gave each run other poses, and the quickest run was then the one with the
// cheapest poses, and a faster build other poses than a slower one.) The lights stay as
// found. With a pool the frames are drawn side by side, at least four per worker a unit.
void bench_scene(bench::report& out, show_state& s, int scene, const std::string& name, frame_pool* pool) {
    s.song = song_held_at(scene_first_position(scene));
    s.scene = scene;
    // No poll: the song stays where it is set.
    const show_run run{{}, nullptr, pool};
    const int32_t m1 = s.m1, m2 = s.m2, m3 = s.m3, lights = s.lights;
    const int frames = pool ? std::max(scene_unit_frames, 4 * pool->threads()) : scene_unit_frames;
    run_frame(out, name, [&] {
        s.m1 = m1;
        s.m2 = m2;
        s.m3 = m3;
        for (int i = 0; i < frames; ++i) {
            s.lights = lights;
            scene_frame(s, scene, run);
        }
        if (pool) pool->settle();
    }, scene_traffic(scene), frames);
}

// The passes a frame is made of, one by one.
void bench_passes(bench::report& out, show_state& s) {
    vga& screen = *s.screen;
    s.song = song_held_at(scene_first_position(4));
    run_frame(out, "pass/zoom_frame", [&] { zoom_frame(*s.zoom_image, s.background.get(), s.m3, s.lights); },
              zoom_pass);
    // The zoom's kernel of processors without AVX2 (and of the web build), where the wide one is used.
    if (zoom_wide_segments(true)) {
        zoom_wide_segments(false);
        run_frame(out, "pass/zoom_frame, 128-bit",
                  [&] { zoom_frame(*s.zoom_image, s.background.get(), s.m3, s.lights); }, zoom_pass);
        zoom_wide_segments(true);
    }
    run_frame(out, "pass/blend sum", [&] { BLEND_SUM(screen, s.background.get(), s.sum_table.get()); },
              blend_pass);
    run_frame(out, "pass/blend average", [&] { BLEND_AVERAGE(screen, s.logo.get(), s.average_table.get()); },
              blend_pass);
    run_frame(out, "pass/words", [&] {
        std::memset(s.overlay.get(), 0, frame_bytes);
        draw_words(s.song.position, s.overlay.get());
    }, words_pass);
    run_frame(out, "pass/blur", [&] { blur(screen.buffer()); }, blur_pass);
    // The kernel of processors without AVX2 (and of the web build), where the wide one is used.
    if (blur_wide_groups(true)) {
        blur_wide_groups(false);
        run_frame(out, "pass/blur, 128-bit", [&] { blur(screen.buffer()); }, blur_pass);
        blur_wide_groups(true);
    }
    run_frame(out, "pass/show", [&] { screen.show(); }, show_pass);
    // The last pass of a zoom scene's frame, the words added as it is shown, over the whole
    // buffer (as scene 7 shows it) and over the zoom's band only, the rest being zero.
    draw_words(s.song.position, s.overlay.get());
    run_frame(out, "pass/add and show", [&] { add_and_show_within(screen, s.overlay.get(), 0, frame_words); },
              blend_pass + show_pass);
    run_frame(out, "pass/add and show, band", [&] {
        add_and_show_within(screen, s.overlay.get(), 0, frame_words, band_first_row * frame_width,
                            (band_last_row + 1) * frame_width);
    }, band_show_pass);
    std::memset(s.overlay.get(), 0, frame_bytes);
}

// Both objects of scene 3 drawn as one, turned as bench_draw turns them.
void bench_draw_two(bench::report& out, show_state& s, const char* name, space& first, space& second,
                    int32_t* counter) {
    run(out, std::string("draw/") + name, [&] {
        *counter = wrap::add(*counter, 1);
        first.set_angles(*counter, *counter * 2, *counter * 3);
        second.set_angles(*counter * 3, *counter, *counter * 2);
        s.camera.draw(first, second);
    }, std::to_string(first.plane_count() + second.plane_count()) + " faces");
}

void bench_draw(bench::report& out, show_state& s, const char* name, space& object, int32_t* counter) {
    run(out, std::string("draw/") + name, [&] {
        *counter = wrap::add(*counter, 1);
        object.set_angles(*counter, *counter * 2, *counter * 3);
        s.camera.draw(object);
    }, std::to_string(object.plane_count()) + " faces");
}

// A made-up object of `faces` small triangles turned towards the viewer, spread over the
// screen, at distinct depths; listed far to near, or in random order.
std::unique_ptr<space> made_object(int faces, bool far_to_near, const texture* tex) {
    auto object = std::make_unique<space>();
    object->default_tex = tex;
    std::mt19937 random(12345);
    std::vector<int32_t> depth(static_cast<size_t>(faces));
    for (int j = 0; j < faces; ++j) depth[static_cast<size_t>(j)] = 2000 + 3 * (faces - j);
    if (!far_to_near) std::shuffle(depth.begin(), depth.end(), random);
    std::uniform_real_distribution<double> across(-0.3, 0.3);
    for (int j = 0; j < faces; ++j) {
        const int32_t z = depth[static_cast<size_t>(j)];
        const int32_t x = static_cast<int32_t>(across(random) * z);
        const int32_t y = static_cast<int32_t>(across(random) * z * 0.4);
        const int32_t d = std::max(1, z / 128);  // about four pixels on the screen
        object->add_vertex(vertex(x, y, z, 0, 0, 1));
        object->add_vertex(vertex(x, y + d, z, 0, fixed::from_int(64), 1));
        object->add_vertex(vertex(x + d, y, z, fixed::from_int(64), 0, 1));
        object->add_plane(plane(3 * j, 3 * j + 1, 3 * j + 2));
    }
    return object;
}

void bench_scaling(bench::report& out, vga& screen, const texture* tex, bool quick) {
    render camera;
    camera.attach(&screen);
    for (const int faces : {1000, 10000, 100000}) {
        for (const bool far_to_near : {false, true}) {
            const std::string name =
                "draw scaling/" + std::to_string(faces) + (far_to_near ? " far to near" : " random");
            if ((quick && faces == 100000) || !bench::wanted(name)) continue;
            auto object = made_object(faces, far_to_near, tex);
            const double us = bench::time_us([&] { camera.draw(*object); });
            char note[64];
            std::snprintf(note, sizeof note, "%.1f ns per face", us * 1000.0 / faces);
            out.add({name, us, -1, note});
        }
    }
    screen.show();
}

// A captured frame's PNG file, from the frame memory and registers of a frame of the last
// scene; and the frame pool's hand-off alone: frames painted and delivered that nothing
// draws.
void bench_capture(bench::report& out, show_state& s, int threads) {
    if (bench::wanted("capture/png frame")) {
        s.song = song_held_at(scene_first_position(7));
        scene_frame(s, 7, show_run{});
        bench_png_frame(out);
    }
    // The song followed as a capture follows it, once through a call: mixed where the sound
    // is written, muted where none is (the same ticks).
    for (const bool muted : {false, true}) {
        const std::string row = muted ? "capture/song tick muted" : "capture/song tick mixed";
        if (!bench::wanted(row)) continue;
        const file_bytes song = read_file("hmm.xm");
        if (song.failure) continue;
        int64_t ticks = 0;
        const double us = bench::time_us([&] {
            kit::song_outline outline;
            ticks = 0;
            kit::walk_song(song.bytes, outline, [&](const kit::walked_tick& t) { return t.loops < 1 && ++ticks > 0; }, muted);
        });
        out.add({row, us / static_cast<double>(std::max<int64_t>(1, ticks)), -1,
                 "per tick of the song walked through the library (" + std::to_string(ticks) + " ticks)"});
    }
    const std::string name = "capture/pool hand-off";
    if (!bench::wanted(name)) return;
    const int workers = std::max(2, threads);
    frame_pool pool(workers, nullptr);
    pool.refresh(s);
    frame_plan plan;
    plan.draw = false;
    constexpr int frames = 256;
    const double us = bench::time_us([&] {
        for (int i = 0; i < frames; ++i) pool.paint(s, plan);
        pool.settle();
    }) / frames;
    char note[96];
    std::snprintf(note, sizeof note, "per frame, %d workers, nothing drawn; the flow waited %.3f times a frame", workers,
                  static_cast<double>(pool.flow_waits()) / static_cast<double>(std::max<int64_t>(1, pool.painted())));
    out.add({name, us, -1, note});
}

void bench_startup(bench::report& out, show_state& s) {
    run(out, "startup/open", [] {
        vga v;
        v.open(frame_width, frame_height);
    }, "palette and inverse table");
    const palette_entries& palette = s.screen->palette();
    std::unique_ptr<uint8_t[]> table(new uint8_t[65536]);
    run(out, "startup/inverse table", [&] { build_inverse(palette, table.get()); });
    run(out, "startup/inverse table plain", [&] { build_inverse_plain(palette, table.get()); },
        "reference search");
    run(out, "startup/load_texture", [&] {
        std::unique_ptr<texture> t = read_texture("texture.raw", "texture.pal");
    }, "texture.raw");
    run(out, "startup/zoom_setup", [] { zoom_setup(); });
    struct object_file {
        const char* name;
        double scale;
    };
    for (const object_file f : {object_file{"object.s3d", 4.0}, object_file{"vasara.s3d", 1.0},
                                object_file{"sirppi.s3d", 1.0}, object_file{"bottle.s3d", 0.6},
                                object_file{"greets.s3d", 3.0}}) {
        run(out, std::string("startup/load ") + f.name, [&] {
            space o;
            o.default_tex = s.textures.front().get();
            load_object_file(o, f.name, 1, f.scale);
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    args::command cmd(
        "bench", "[options]",
        "How long the show's work takes on this machine, headless and unpaced: a frame of\n"
        "each scene, the passes a frame is made of, the start-up pieces and the camera's\n"
        "draw of made-up objects of 1 000 to 100 000 faces, each frame figure beside the\n"
        "floor of the memory its passes stream, measured in the same run.");
    cmd.text("--data", "DIR", "the show's data folder (default: the build's)", o.data);
    cmd.text("--json", "FILE", "also write the figures as JSON", o.json);
    cmd.number("--min-time", "SECONDS", "measure each figure at least this long (default 0.25)", o.min_time, 0,
               3600);
    cmd.flag("--quick", "leave out the 100 000-face draws", o.quick);
    cmd.text("--only", "PART", "measure only the figures whose name contains PART", o.only);
    cmd.whole("--threads", "N",
              "draw the scene figures' frames N side by side, as capture does\n"
              "(default 1: the caller alone)",
              o.threads, 1, workers::max_count);
    if (auto status = cmd.parse(argc, argv)) return *status;
    // A JSON file named relative to where bench was started, not to the data folder.
    if (!o.json.empty()) {
        std::error_code ec;
        const std::filesystem::path whole = std::filesystem::absolute(o.json, ec);
        if (!ec) o.json = whole.string();
    }
    if (chdir(o.data.c_str()) != 0) {
        std::fprintf(stderr, "bench: cannot enter the data folder %s\n", o.data.c_str());
        return 1;
    }
    bench::set_min_time(o.min_time);
    bench::set_filter(o.only);
    headless::reset();
    headless::set_recording(false);  // the port log would grow with every frame

    bench::report out;
    std::printf("bench: data %s\n", o.data.c_str());
    auto s = start_show();
    std::unique_ptr<frame_pool> pool;
    if (o.threads > 1) {
        pool = std::make_unique<frame_pool>(o.threads, nullptr);
        pool->refresh(*s);
    }
    frame_pool* frames = pool.get();

    bench_scene(out, *s, 1, "scene 1 object, blur", frames);
    int32_t turn = 0;
    bench_draw(out, *s, "first object", s->first, &turn);
    s->screen->show();

    for (int scene = 2; scene <= 7; ++scene) {
        prepare_scene(*s, scene);
        if (pool) pool->refresh(*s);
        switch (scene) {
        case 2:
            bench_scene(out, *s, 2, "scene 2 hammer, zoom", frames);
            bench_draw(out, *s, "hammer", s->hammer, &turn);
            break;
        case 3:
            bench_scene(out, *s, 3, "scene 3 hammer+sickle, zoom", frames);
            bench_draw_two(out, *s, "hammer+sickle", s->hammer, s->sickle, &turn);
            break;
        case 4:
            s->lights = 0;
            bench_scene(out, *s, 4, "scene 4 zoom, 0 lights", frames);
            s->lights = 5;
            bench_scene(out, *s, 4, "scene 4 zoom, 5 lights", frames);
            bench_passes(out, *s);
            break;
        case 5:
            bench_scene(out, *s, 5, "scene 5 bottle, zoom 5 lights", frames);
            bench_draw(out, *s, "bottle", *s->bottle, &turn);
            break;
        case 6:
            bench_scene(out, *s, 6, "scene 6 greets, zoom 5 lights", frames);
            bench_draw(out, *s, "greets", *s->greets, &turn);
            break;
        case 7: bench_scene(out, *s, 7, "scene 7 object, logo", frames); break;
        }
        s->screen->show();
    }

    bench_capture(out, *s, o.threads);
    bench_scaling(out, *s->screen, s->textures.front().get(), o.quick);
    bench_startup(out, *s);

    out.print_table();
    if (!o.json.empty() && !out.write_json(o.json)) {
        std::fprintf(stderr, "bench: cannot write %s\n", o.json.c_str());
        return 1;
    }
    zoom_free();
    return 0;
}
