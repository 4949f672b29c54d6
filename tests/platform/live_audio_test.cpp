// The live audio back-end on SDL's dummy driver, which takes audio in real time: only
// real-time outputs open, the callback is pulled from SDL's thread in blocks of the
// callback's buffer, the queued figure is that buffer, and nothing is pulled after close.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/audio.h"

namespace {

using platform::audio_clock;
using platform::audio_format;

std::atomic<int> calls{0};
std::atomic<size_t> last_frames{0};
std::atomic<size_t> queued_seen{0};
std::atomic<bool> off_thread{true};
std::thread::id main_thread;

void pull(int16_t* out, size_t frames) {
    for (size_t i = 0; i < frames * 2; ++i) out[i] = 0;
    last_frames.store(frames);
    queued_seen.store(platform::audio_queued_frames());
    if (std::this_thread::get_id() == main_thread) off_thread.store(false);
    calls.fetch_add(1);
}

TEST(LiveAudio, DummyDriverPullsInCallbackBuffersUntilClosed) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    main_thread = std::this_thread::get_id();
    const audio_format live{44100, 2, audio_clock::real_time};
    const audio_format stepped{44100, 2, audio_clock::stepped};
    EXPECT_FALSE(platform::audio_probe(stepped));
    EXPECT_FALSE(platform::audio_open(stepped, pull));
    ASSERT_TRUE(platform::audio_probe(live));
    EXPECT_EQ(platform::audio_queued_frames(), 0u) << "the probe leaves nothing open";

    ASSERT_TRUE(platform::audio_open(live, pull));
    EXPECT_EQ(std::string(platform::audio_driver()), "SDL dummy");
    const size_t queued = platform::audio_queued_frames();
    EXPECT_GT(queued, 0u);
    int16_t out[4];
    EXPECT_EQ(platform::audio_step(out, 2), 0u) << "a real-time output is not stepped";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (calls.load() < 3 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(calls.load(), 3);
    EXPECT_EQ(last_frames.load(), queued) << "each pull fills one callback buffer";
    EXPECT_EQ(queued_seen.load(), queued);
    EXPECT_TRUE(off_thread.load()) << "pulled from the output's own thread";

    platform::audio_close();
    const int after_close = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls.load(), after_close);
    EXPECT_EQ(platform::audio_queued_frames(), 0u);
    EXPECT_STREQ(platform::audio_driver(), "");
    platform::audio_close();   // twice is harmless
}

}  // namespace
