// The show started at a later scene, against a capture of the whole show: the frames
// before it played ahead on the kit's fast-forward, in-process on the headless platform
// with the real kit, must give the scene's first frame and song state exactly as the
// capture records them there. And the command line of `demo`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "driver/engine.h"
#include "driver/show.h"
#include "driver/song.h"
#include "kit/kit.h"
#include "platform/headless.h"
#include "platform/video.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Takes the first frame drawn and the poll after it, then ends the show with a key.
struct first_drawn : show_observer {
    bool wants_pixels(const show_state& show) override {
        if (!asked) {
            asked = true;
            scene = show.scene;
            presented_before = headless::frames_presented();
        }
        return true;
    }
    void on_poll(const song_state& song, const show_state&) override {
        if (!asked || taken) return;
        taken = true;
        frame.assign(reinterpret_cast<const char*>(platform::frame_memory()), platform::frame_bytes);
        char line[80];
        std::snprintf(line, sizeof line, "%u %u %u %u\n", song.position, song.pattern, song.row, song.sync);
        poll = line;
        headless::set_key_waiting_from_frame(0);
    }
    bool asked = false, taken = false;
    int scene = 0, presented_before = -1;
    std::string frame, poll;
};

TEST(scene_start, first_frame_and_song_state_equal_a_capture_of_the_whole_show) {
    char folder[] = "/tmp/scene-start-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    for (int scene : {2, 5, 7}) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const std::string frames = dir + "/frames", polls = dir + "/polls";
        const std::string command = std::string(CAPTURE_PROGRAM) + " --data " PROJECT_DATA " --scene " +
                                    std::to_string(scene) + " --seconds 0.05 --frames " + frames + " --polls " +
                                    polls + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string captured = read_file(frames);
        ASSERT_GE(captured.size(), static_cast<size_t>(platform::frame_bytes));
        const std::string captured_poll = read_file(polls).substr(0, read_file(polls).find('\n') + 1);

        headless::reset();
        headless::set_recording(false);
        kit::reset();
        engine_reset();
        ASSERT_EQ(chdir(PROJECT_DATA), 0);
        first_drawn seen;
        char name[] = "demo";
        char* argv[] = {name, nullptr};
        // stdin is no terminal here: the kit's set-up menu, shown as the headless platform
        // has no live output, takes its default, No Sound.
        EXPECT_EQ(demo_main(1, argv, &seen, nullptr, scene), 0);
        ASSERT_EQ(chdir(previous), 0);
        ASSERT_TRUE(seen.taken);
        EXPECT_EQ(seen.scene, scene);
        EXPECT_EQ(seen.presented_before, 0) << "frames before the scene were shown";
        EXPECT_TRUE(seen.frame == captured.substr(0, platform::frame_bytes)) << "the first frame differs";
        EXPECT_EQ(seen.poll, captured_poll);
    }
    kit::reset();
    std::system(("rm -rf " + dir).c_str());
}

struct args_case {
    std::vector<std::string> args;
    demo_args result;
    demo_options want;
};

TEST(demo_args_test, options_plain_words_and_mistakes) {
    const args_case cases[] = {
        {{}, demo_args::run, {}},
        {{"--data", "d", "--scene", "5", "--full-screen"}, demo_args::run, {"d", 5, true, false}},
        // A plain word is the original's "any argument": the sound set-up menu.
        {{"x"}, demo_args::run, {"", 0, false, true}},
        {{"-"}, demo_args::run, {"", 0, false, true}},
        {{"--sound-setup"}, demo_args::run, {"", 0, false, true}},
        {{"--help"}, demo_args::help, {}},
        {{"x", "--version"}, demo_args::version, {}},
        {{"--scene"}, demo_args::error, {}},
        {{"--scene", "0"}, demo_args::error, {}},
        {{"--scene", "8"}, demo_args::error, {}},
        {{"--scene", "5x"}, demo_args::error, {}},
        {{"--scene", "-5"}, demo_args::error, {}},
        {{"--data"}, demo_args::error, {}},
        {{"--data", ""}, demo_args::error, {}},
        {{"--frobnicate"}, demo_args::error, {}},
        {{"-x"}, demo_args::error, {}},
    };
    for (const args_case& c : cases) {
        std::vector<std::string> all = {"demo"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : all) argv.push_back(s.data());
        demo_options got;
        std::string message;
        const demo_args r = parse_demo_args(static_cast<int>(argv.size()), argv.data(), got, message);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(r, c.result) << shown;
        EXPECT_EQ(r == demo_args::error, !message.empty()) << shown;
        if (r != demo_args::run) continue;
        EXPECT_EQ(got.data, c.want.data) << shown;
        EXPECT_EQ(got.scene, c.want.scene) << shown;
        EXPECT_EQ(got.full_screen, c.want.full_screen) << shown;
        EXPECT_EQ(got.setup_menu, c.want.setup_menu) << shown;
    }
}

}  // namespace
