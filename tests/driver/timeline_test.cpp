// The show's start-up, timeline and shutdown, run whole against the scripted kit and the
// headless platform on a small data set: which scene each shown frame belongs to, what
// is loaded, when the keyboard ends the show, and the motion and light counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display/random.h"
#include "driver/data_files.h"
#include "driver/demo.h"
#include "driver/engine.h"
#include "driver/frame_pool.h"
#include "driver/scenes.h"
#include "driver/song.h"
#include "effects/font.h"
#include "effects/zoom.h"
#include "frame.h"
#include "fake_kit.h"
#include "platform/headless.h"
#include "platform/video.h"
#include "show_fixture.h"

namespace {

// What the test sees of each shown frame.
struct frame_record {
    int scene;
    int32_t m1, m2, m3;
    int32_t camera_z;
    int32_t lights;
    bool bottle_loaded, sickle_loaded, greets_loaded;
};

// What the observer is told: every poll's song state and scene, and the show being played.
struct watcher : show_observer {
    struct poll {
        uint32_t position, pattern, row, sync;
        int scene;
        bool same_show;
    };
    void timeline_started(const show_state& s) override {
        show = &s;
        ++starts;
    }
    void timeline_ended() override {
        show = nullptr;
        ++ends;
    }
    void on_poll(const song_state& song, const show_state& s) override {
        polls.push_back({song.position, song.pattern, song.row, song.sync, s.scene, &s == show});
    }
    const show_state* show = nullptr;
    int starts = 0, ends = 0;
    std::vector<poll> polls;
};

class timeline_test : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        headless::set_recording(false);
        fake_kit::reset();
        engine_reset();
        headless::set_frame_hook([this] {
            const show_state* s = watch.show;
            ASSERT_NE(s, nullptr);
            frames.push_back({s->scene, s->m1, s->m2, s->m3, s->camera.camera.z, s->lights,
                              s->bottle && s->bottle->vertex_count() > 0,
                              s->sickle.vertex_count() > 0, s->greets && s->greets->vertex_count() > 0});
        });
    }

    int run() {
        char name[] = "demo";
        char* argv[] = {name, nullptr};
        return demo_main(1, argv, &watch);
    }

    std::vector<int> scenes() const {
        std::vector<int> v;
        for (const auto& f : frames) v.push_back(f.scene);
        return v;
    }

    // After the start wait (one poll at row 32), every frame's poll takes the next entry.
    static std::vector<fake_kit::script_entry> positions(std::vector<uint32_t> per_frame) {
        std::vector<fake_kit::script_entry> s{{0, 32}};
        for (uint32_t p : per_frame) s.push_back({p, 1});
        return s;
    }

    show_fixture data;
    watcher watch;
    std::vector<frame_record> frames;
};

TEST_F(timeline_test, start_wait_holds_pictures_until_row_32) {
    std::vector<fake_kit::script_entry> script{{0, 0}, {0, 16}, {0, 31}, {0, 32}, {24, 0}};
    fake_kit::set_script(script);
    std::vector<int> frames_at_poll;
    fake_kit::on_poll([&](int) { frames_at_poll.push_back(headless::frames_presented()); });
    EXPECT_EQ(run(), 0);
    // Four polls with nothing drawn; the first frame follows the poll that saw row 32.
    ASSERT_GE(frames_at_poll.size(), 5u);
    EXPECT_EQ(frames_at_poll[3], 0);
    EXPECT_EQ(frames_at_poll[4], 1);
}

TEST_F(timeline_test, a_later_position_ends_the_start_wait_too) {
    fake_kit::set_script({{1, 0}, {24, 0}});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake_kit::polls(), 1 + 7);  // the wait's poll, then one frame of every scene
}

TEST_F(timeline_test, each_threshold_moves_to_the_next_scene) {
    // Two frames per scene: the second frame's poll reaches the threshold.
    fake_kit::set_script(positions({1, 6, 6, 8, 8, 10, 10, 14, 14, 18, 18, 22, 22, 24}));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(scenes(), (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}));
    // Five scene changes flash and restore; the end flashes once more.
    EXPECT_EQ(headless::palettes_presented(), 7);
    // The display went back to text mode at shutdown.
    EXPECT_EQ(headless::mode_log().back(), 0x03);
}

TEST_F(timeline_test, a_threshold_passed_during_a_load_still_draws_one_frame) {
    fake_kit::set_script(positions({24}));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(scenes(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(timeline_test, key_in_scene_2_shuts_down_without_loading_the_sickle) {
    fake_kit::set_script(positions({6, 6, 6, 6, 6, 6}));
    headless::set_key_waiting_from_frame(3);  // during the third frame, the second of scene 2
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(scenes(), (std::vector<int>{1, 2, 2}));
    EXPECT_FALSE(frames.back().sickle_loaded);
    const auto& calls = fake_kit::calls();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"stop", "free_module", "close"}));
}

TEST_F(timeline_test, key_in_scene_4_still_loads_the_bottle_and_shows_one_frame_of_scene_5) {
    fake_kit::set_script(positions({6, 8, 10, 10, 10, 10, 10, 10}));
    headless::set_key_waiting_from_frame(5);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(scenes(), (std::vector<int>{1, 2, 3, 4, 4, 5}));
    EXPECT_TRUE(frames.back().bottle_loaded);
    EXPECT_FALSE(frames.back().greets_loaded);
}

TEST_F(timeline_test, key_during_a_load_is_seen_after_the_next_scenes_first_frame) {
    fake_kit::set_script(positions({6, 6, 6, 6}));
    headless::set_palette_hook([] { headless::push_key(' '); });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(scenes(), (std::vector<int>{1, 2}));
}

TEST_F(timeline_test, key_while_loading_the_first_scene_skips_the_show) {
    fake_kit::set_script(positions({1}));
    headless::push_key('x');
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(fake_kit::polls(), 0);
    EXPECT_EQ(fake_kit::calls().back(), "close");
}

TEST_F(timeline_test, lights_come_on_one_per_frame_on_a_row_multiple_of_64_up_to_five) {
    std::vector<fake_kit::script_entry> script{{0, 32}, {6, 1}, {8, 1}, {10, 1}};
    for (int i = 0; i < 8; ++i) script.push_back({10, 64});  // row 64 held for eight frames
    script.push_back({10, 65});
    script.push_back({24, 0});
    fake_kit::set_script(script);
    EXPECT_EQ(run(), 0);
    std::vector<int32_t> lights;
    for (const auto& f : frames)
        if (f.scene == 4) lights.push_back(f.lights);
    // A frame is shown before its poll raises the count.
    EXPECT_EQ(lights, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 5, 5, 5, 5}));
    EXPECT_EQ(frames.back().lights, 5);  // kept after scene 4
}

TEST_F(timeline_test, motion_counters_and_camera_follow_each_scene) {
    fake_kit::set_script(positions({1, 6, 6, 8, 8, 10, 10, 14, 14, 18, 18, 22, 22, 24}));
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(frames.size(), 14u);
    auto m = [&](int i) { return std::vector<int32_t>{frames[i].m1, frames[i].m2, frames[i].m3}; };
    EXPECT_EQ(m(0), (std::vector<int32_t>{257, 257, 256}));   // scene 1: each +1
    EXPECT_EQ(m(1), (std::vector<int32_t>{258, 258, 257}));
    EXPECT_EQ(m(2), (std::vector<int32_t>{260, 259, 260}));   // scene 2: m1 +2, m2 +1, m3 +3
    EXPECT_EQ(m(4), (std::vector<int32_t>{264, 261, 265}));   // scene 3: m1 +2, m2 +1, m3 +2
    EXPECT_EQ(m(6), (std::vector<int32_t>{266, 262, 267}));   // scene 4: m3 +1, after the show
    EXPECT_EQ(m(8), (std::vector<int32_t>{268, 258, 273}));   // scene 5: m1 +2, m2 -4, m3 +4
    EXPECT_EQ(m(10), (std::vector<int32_t>{272, 250, 281}));  // scene 6 as scene 5
    EXPECT_EQ(m(12), (std::vector<int32_t>{275, 247, 286}));  // scene 7: each +1
    EXPECT_EQ(frames[1].camera_z, -5000);
    EXPECT_EQ(frames[2].camera_z, -7000);
    EXPECT_EQ(frames[13].camera_z, -7000);
    EXPECT_FALSE(frames[12].greets_loaded);  // deleted before scene 7
}

TEST_F(timeline_test, start_up_calls_the_kit_in_order) {
    fake_kit::set_script(positions({24}));
    EXPECT_EQ(run(), 0);
    std::vector<std::string> expected{"set_defaults", "detect", "measure_refresh", "init",
                                      "load_module", "start_timer", "play", "set_sync_callback",
                                      "stop", "free_module", "close"};
    EXPECT_EQ(fake_kit::calls(), expected);
}

TEST_F(timeline_test, menu_rule) {
    struct row {
        int detected;
        int argc;
        bool menu;
    };
    for (row r : {row{0, 1, false}, row{4, 1, false}, row{0, 2, true}, row{5, 1, true}, row{-1, 1, true}}) {
        fake_kit::reset();
        fake_kit::set_detected(r.detected);
        fake_kit::set_menu_result(0);  // leave the menu with Esc: the program ends at once
        fake_kit::set_script(positions({24}));
        char name[] = "demo", arg[] = "x";
        char* argv[] = {name, arg, nullptr};
        testing::internal::CaptureStdout();
        EXPECT_EQ(demo_main(r.argc, argv, &watch), 0);
        std::string out = testing::internal::GetCapturedStdout();
        bool menu_shown = fake_kit::calls().size() > 2 && fake_kit::calls()[2] == "setup_menu";
        EXPECT_EQ(menu_shown, r.menu) << "detected " << r.detected << " argc " << r.argc;
        if (r.menu) {
            EXPECT_EQ(out, "");  // Esc in the menu: nothing printed
        }
    }
}

TEST_F(timeline_test, report_lines_and_banner) {
    fake_kit::set_script(positions({24}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Using Test output\ntest card, using port 220, IRQ 7 and DMA 1\nLoading music\n", 0), 0u) << out;
    EXPECT_NE(out.find("kuvakalastamo"), std::string::npos);
}

TEST_F(timeline_test, refresh_warning_then_esc_ends_before_the_device_line) {
    fake_kit::set_screen_sync(false);
    headless::push_key(27);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("vitut taa missaa", 0), 0u);
    EXPECT_EQ(out.find("Using"), std::string::npos);
}

TEST_F(timeline_test, refresh_warning_then_another_key_goes_on) {
    fake_kit::set_screen_sync(false);
    fake_kit::set_script(positions({24}));
    headless::push_key('a');
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Using"), std::string::npos);
    EXPECT_EQ(frames.size(), 7u);
}

TEST_F(timeline_test, sync_66_toggles_the_border_through_the_attribute_controller) {
    headless::set_recording(true);
    headless::clear_port_log();
    on_sync(66, 3, 16);
    EXPECT_EQ(headless::ports().border(), 1);
    on_sync(65, 3, 17);
    EXPECT_EQ(headless::ports().border(), 1);
    on_sync(66, 3, 18);
    EXPECT_EQ(headless::ports().border(), 0);
    EXPECT_EQ(headless::port_log(), (std::vector<headless::port_write>{
                                        {0x3C0, 0x31}, {0x3C0, 1}, {0x3C0, 0x31}, {0x3C0, 0}}));
    EXPECT_EQ(headless::port_reads(), (std::vector<uint16_t>{0x3DA, 0x3DA}));
}

TEST_F(timeline_test, the_observer_sees_every_poll_once_in_order_with_its_scene) {
    // Three polls of the start wait, then one per frame; rows tell the entries apart.
    const std::vector<fake_kit::script_entry> script{{0, 0},  {0, 16}, {0, 32}, {1, 2},  {6, 3},
                                                     {6, 4},  {8, 5},  {10, 6}, {14, 7}, {18, 8},
                                                     {22, 9}, {24, 10}};
    fake_kit::set_script(script);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(watch.starts, 1);
    EXPECT_EQ(watch.ends, 1);
    EXPECT_EQ(watch.show, nullptr);
    ASSERT_EQ(static_cast<int>(watch.polls.size()), fake_kit::polls());
    ASSERT_EQ(watch.polls.size(), script.size());
    // The scene is the one whose frame the poll ends (0 in the start wait).
    const int scene_of_poll[] = {0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 6, 7};
    for (size_t k = 0; k < script.size(); ++k) {
        const watcher::poll& p = watch.polls[k];
        EXPECT_EQ(p.position, script[k].position) << "poll " << k;
        EXPECT_EQ(p.pattern, script[k].position) << "poll " << k;  // the scripted kit plays pattern = position
        EXPECT_EQ(p.row, script[k].row) << "poll " << k;
        EXPECT_EQ(p.sync, 0u) << "poll " << k;
        EXPECT_EQ(p.scene, scene_of_poll[k]) << "poll " << k;
        EXPECT_TRUE(p.same_show) << "poll " << k;
    }
    // Every shown frame is followed by exactly one poll.
    EXPECT_EQ(headless::frames_presented(), static_cast<int>(script.size()) - 3);
}

TEST_F(timeline_test, an_early_end_still_ends_the_observed_run) {
    fake_kit::set_script(positions({6, 6, 6}));
    headless::set_key_waiting_from_frame(2);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(watch.starts, 1);
    EXPECT_EQ(watch.ends, 1);
    EXPECT_EQ(watch.show, nullptr);
}

// Each frame's bytes as presented (`frames_per_scene` of each scene), for comparing whole
// runs. With a painter the frames are its to deliver, and only counted here.
std::vector<std::string> run_frames(const std::function<void()>& prepare, int frames_per_scene = 2,
                                    frame_painter* painter = nullptr, show_observer* observer = nullptr) {
    headless::reset();
    headless::set_recording(false);
    fake_kit::reset();
    prepare();
    std::vector<fake_kit::script_entry> script{{0, 32}};
    // Each scene's first position (1 in scene 1), then its threshold; scene 4 switches
    // lights on.
    for (const auto& [first, threshold] : {std::pair{1u, 6u}, {6u, 8u}, {8u, 10u}, {10u, 14u}, {14u, 18u},
                                          {18u, 22u}, {22u, 24u}}) {
        for (int i = 1; i < frames_per_scene; ++i) script.push_back({first, first == 10 ? 64u : 1u});
        script.push_back({threshold, 1u});
    }
    fake_kit::set_script(script);
    std::vector<std::string> frames;
    headless::set_frame_hook([&] {
        if (painter) {
            frames.emplace_back();
            return;
        }
        const char* memory = reinterpret_cast<const char*>(platform::frame_memory());
        frames.emplace_back(memory, memory + platform::frame_bytes);
    });
    char name[] = "demo";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(demo_main(1, argv, observer, painter), 0);
    headless::set_frame_hook(nullptr);
    return frames;
}

TEST_F(timeline_test, after_the_engine_reset_a_second_run_shows_the_same_frames) {
    const std::vector<std::string> first = run_frames(engine_reset);
    ASSERT_EQ(first.size(), 14u);
    // A run left in the middle of scene 5, with lights on and the zoom tables made.
    run_frames([] { headless::set_key_waiting_from_frame(9); });
    EXPECT_EQ(run_frames(engine_reset), first);
    // Without it the generator goes on where the last run left it: other palette, other words.
    EXPECT_NE(run_frames([] {}), first);
}

TEST_F(timeline_test, engine_reset_puts_every_module_back_to_its_start_state) {
    load_font("font.raw");
    zoom_setup();
    for (int i = 0; i < 10; ++i) random_next();
    frame_counter = 9;
    border_colour = 1;

    engine_reset();

    EXPECT_EQ(random_state(), 1u);
    EXPECT_EQ(frame_counter.load(), 0);
    EXPECT_EQ(border_colour.load(), 0);
    // No glyphs: the words of a position draw nothing. No zoom tables: a frame writes nothing.
    std::vector<uint32_t> overlay(frame_words, 0);
    draw_words(8, overlay.data());
    EXPECT_EQ(std::count(overlay.begin(), overlay.end(), 0u), frame_words);
    std::vector<uint32_t> image(65536, 0xFFFFFF), target(frame_words, 0);
    zoom_frame(zoom_picture(image.data()), target.data(), 100, 5);
    EXPECT_EQ(std::count(target.begin(), target.end(), 0u), frame_words);
}

TEST_F(timeline_test, each_scene_begins_with_the_words_of_its_first_position) {
    // The song moves on one position per frame; each frame draws the words of the position
    // the previous poll saw.
    std::vector<uint32_t> per_frame;
    for (uint32_t p = 1; p <= 24; ++p) per_frame.push_back(p);
    fake_kit::set_script(positions(per_frame));
    std::vector<std::pair<int, uint32_t>> shown;  // scene, position of its words
    headless::set_frame_hook([&] { shown.push_back({watch.show->scene, watch.show->song.position}); });
    EXPECT_EQ(run(), 0);
    for (int scene = 1; scene <= 7; ++scene) {
        auto first = std::find_if(shown.begin(), shown.end(), [&](const auto& f) { return f.first == scene; });
        ASSERT_NE(first, shown.end()) << "scene " << scene;
        EXPECT_EQ(first->second, scene_first_position(scene)) << "scene " << scene;
    }
}

TEST_F(timeline_test, a_kit_error_in_a_poll_exits_with_255) {
    fake_kit::set_status_error(5);
    EXPECT_EXIT(run(), testing::ExitedWithCode(255), "MIDAS Error: ");
}

TEST_F(timeline_test, a_missing_object_file_stops_with_its_name) {
    std::remove("object.s3d");
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "cannot open \"object.s3d\"");
}

// Whole runs with the frames drawn by pools of workers, some frames held back so that
// later ones are drawn meanwhile: every frame is delivered once, in order, the same bytes
// as the flow drawing them itself, and presented in the flow's order as it goes.
TEST_F(timeline_test, frames_drawn_side_by_side_are_delivered_in_order_with_the_same_bytes) {
    const std::vector<std::string> alone = run_frames(engine_reset, 9);
    ASSERT_EQ(alone.size(), 63u);
    for (const int threads : {2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::vector<int64_t> order;
        std::vector<std::string> got;
        frame_pool pool(threads, [&](int64_t n, const uint8_t* memory) {
            order.push_back(n);
            got.emplace_back(reinterpret_cast<const char*>(memory),
                             reinterpret_cast<const char*>(memory) + platform::frame_bytes);
        });
        std::atomic<int64_t> started{0};
        std::atomic<int> overtaken{0};
        pool.set_draw_hook([&](int64_t n) {
            started.fetch_add(1);
            if (n % 4 != 1) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            if (started.load() > n + 1) overtaken.fetch_add(1);
        });
        const std::vector<std::string> presented = run_frames(engine_reset, 9, &pool);
        EXPECT_EQ(presented.size(), alone.size());
        ASSERT_EQ(got.size(), alone.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(order[i], static_cast<int64_t>(i));
            EXPECT_TRUE(got[i] == alone[i]) << "frame " << i;
        }
        // Frames after a held-back one were taken while it waited.
        EXPECT_GT(overtaken.load(), 0);
    }
}

// One frame held back long: the other workers draw on until the slots are full and their
// own frame memories run out, each waiting for deliveries that wait for the held frame;
// the flow, sleeping for a batch of later frames, is woken to deliver, and every frame
// still comes back once, in order, with the bytes of the flow drawing alone.
TEST_F(timeline_test, a_long_held_frame_stalls_no_one_for_good) {
    const std::vector<std::string> alone = run_frames(engine_reset, 40);
    for (const int threads : {2, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::vector<int64_t> order;
        std::vector<std::string> got;
        frame_pool pool(threads, [&](int64_t n, const uint8_t* memory) {
            order.push_back(n);
            got.emplace_back(reinterpret_cast<const char*>(memory),
                             reinterpret_cast<const char*>(memory) + platform::frame_bytes);
        });
        std::atomic<int64_t> most_started{0};
        int64_t started_while_held = 0;
        pool.set_draw_hook([&](int64_t n) {
            int64_t seen = most_started.load();
            while (n > seen && !most_started.compare_exchange_weak(seen, n)) {
            }
            if (n != 5) return;
            // Held until the others have drawn 11 frames past it, as many as their frame
            // memories allow at least (or 5 s went by).
            for (int i = 0; i < 5000 && most_started.load() < 5 + 11; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            started_while_held = most_started.load();
        });
        run_frames(engine_reset, 40, &pool);
        ASSERT_EQ(got.size(), alone.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(order[i], static_cast<int64_t>(i));
            EXPECT_TRUE(got[i] == alone[i]) << "frame " << i;
        }
        // While frame 5 was held the others went on (with three frame memories a worker
        // they stopped after two or three frames).
        EXPECT_GE(started_while_held, 5 + 11);
    }
}

// Frames whose pixels nobody wants are played but not drawn: nothing reaches the frame
// memory for them, and the frames wanted after them are the whole run's, drawn by the flow
// or by workers, so every counter, draw and light went on as in the whole run.
TEST_F(timeline_test, frames_nobody_wants_are_played_without_drawing_them) {
    const std::vector<std::string> alone = run_frames(engine_reset, 9);
    ASSERT_EQ(alone.size(), 63u);
    struct from_frame : show_observer {
        int asked = 0;
        bool wants_pixels(const show_state&) override { return asked++ >= 40; }
    };
    const std::string blank(platform::frame_bytes, '\0');
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::vector<std::string> got;
        frame_pool pool(threads, [&](int64_t, const uint8_t* memory) {
            got.emplace_back(reinterpret_cast<const char*>(memory),
                             reinterpret_cast<const char*>(memory) + platform::frame_bytes);
        });
        from_frame wanting;
        const std::vector<std::string> presented = run_frames(engine_reset, 9, threads > 1 ? &pool : nullptr, &wanting);
        if (threads == 1) got = presented;
        EXPECT_EQ(wanting.asked, 63);
        ASSERT_EQ(got.size(), alone.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (i < 40) EXPECT_TRUE(got[i] == blank) << "frame " << i << " was drawn";
            else EXPECT_TRUE(got[i] == alone[i]) << "frame " << i;
        }
    }
}

}  // namespace
