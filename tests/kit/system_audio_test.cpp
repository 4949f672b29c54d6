// The system-audio device on SDL's dummy driver, which takes audio in real time: the song
// advances by itself, the syncs arrive from the audio thread and the timer thread runs the
// frame callback.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio.h"
#include "test_song.h"

namespace {

std::atomic<int> syncs_heard{0};
std::atomic<uint32_t> last_value{0};
void on_sync(uint32_t value, uint32_t, uint32_t) {
    last_value.store(value);
    syncs_heard.fetch_add(1);
}
std::atomic<int> frames{0};
void count_frame() { frames.fetch_add(1); }

TEST(KitSystemAudio, DummyDriverPlaysInRealTime) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    kit_test::temp_dir dir;
    kit_test::write_file(dir.at("s.xm"), xm::write(kit_test::song(1, {0}, {{0, 1, 0, 0x20, 0x42, 0}})));
    kit::reset();
    kit::set_defaults();
    kit::detect();
    ASSERT_EQ(kit::detected_device(), kit::device_system_audio);
    int32_t period = 0;
    ASSERT_EQ(kit::measure_refresh(&period), kit::ok);
    EXPECT_EQ(period, 70000);
    ASSERT_EQ(kit::init(), kit::ok);
    EXPECT_STREQ(kit::device().name, "System audio output (SDL dummy)");
    // Between the mixer and the speaker: at least the callback's buffer.
    EXPECT_GT(platform::audio_queued_frames(), 0u);
    kit::module* m = nullptr;
    ASSERT_EQ(kit::load_module(dir.at("s.xm").c_str(), 1, &m), kit::ok);
    ASSERT_EQ(kit::start_timer(period, count_frame), kit::ok);

    const kit::play_handle h = kit::play(m, 0);
    ASSERT_EQ(kit::set_sync_callback(h, on_sync), kit::ok);
    kit::play_status s{};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(kit::get_status(h, &s), kit::ok);
    } while ((s.row < 3 || frames.load() < 2) && std::chrono::steady_clock::now() < give_up);
    EXPECT_GE(s.row, 3u);
    EXPECT_EQ(s.position, 0u);
    EXPECT_GE(frames.load(), 2) << "the timer thread runs the frame callback";
    EXPECT_EQ(syncs_heard.load(), 1);
    EXPECT_EQ(last_value.load(), 0x42u);
    EXPECT_EQ(s.sync, 0x42u);
    kit::stop(m);
    EXPECT_EQ(kit::free_module(m), kit::ok);
    kit::close();
    EXPECT_EQ(platform::audio_queued_frames(), 0u);
    EXPECT_STREQ(platform::audio_driver(), "");
    // The timer has stopped with the kit.
    const int after_close = frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(frames.load(), after_close);
}

}  // namespace
