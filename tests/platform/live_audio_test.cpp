// The live audio back-end on SDL's dummy driver, which takes audio in real time: only
// real-time outputs open, the callback is pulled from SDL's thread in blocks of the
// callback's buffer, the queued figure is that buffer, and nothing is pulled after close;
// what SDL's drivers hold ahead of each pull, as they set their outputs up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/audio.h"
#include "platform/sdl_backend.h"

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

// What the output holds ahead of a pull, as SDL's drivers set their outputs up: PulseAudio's
// stream is one buffer long unless PULSE_LATENCY_MSEC says otherwise, less half a request
// where buffers do not fit whole requests; other drivers hold one buffer.
TEST(LiveAudio, OutputHoldsWhatItsDriverWasSetUpFor) {
    struct case_ {
        const char* driver;
        size_t buffer;
        const char* pulse_latency_ms;
        size_t frames;
    } cases[] = {
        {"pulseaudio", 1024, nullptr, 1024},   // requests of 256 frames: whole
        {"pulseaudio", 1024, "80", 3528 - 441},  // 80 ms; requests of 20 ms (882 frames)
        {"pulseaudio", 1024, "40", 1764 - 220},  // requests of 441 frames
        {"pulseaudio", 1323, "40", 1764},      // three whole requests
        {"pulseaudio", 882, "80", 3528},       // a buffer of one whole request: the stream full
        {"pulseaudio", 1024, "0", 1024},       // not a length: libpulse ignores it
        {"pulseaudio", 1024, "80ms", 1024},
        {"pulseaudio", 1024, "", 1024},
        {"alsa", 1024, "80", 1024},
        {"dummy", 512, nullptr, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.driver << " " << (c.pulse_latency_ms ? c.pulse_latency_ms : "-"));
        EXPECT_EQ(platform::sdl::output_frames(c.driver, c.buffer, 44100, c.pulse_latency_ms), c.frames);
    }
}

// With PULSE_LATENCY_MSEC the callback's buffer is a whole number of the server's requests
// (a quarter of the stream, at most 20 ms), near the usual size; otherwise the usual size.
TEST(LiveAudio, BufferIsWholeRequestsOfTheServer) {
    struct case_ {
        const char* driver;
        const char* pulse_latency_ms;
        size_t frames;
    } cases[] = {
        {"pulseaudio", nullptr, 1024}, {"pulseaudio", "80", 882},  {"pulseaudio", "40", 882},
        {"pulseaudio", "10", 990},     {"pulseaudio", "x", 1024},  {"alsa", "80", 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.driver << " " << (c.pulse_latency_ms ? c.pulse_latency_ms : "-"));
        const size_t buffer = platform::sdl::buffer_frames_for(c.driver, 1024, 44100, c.pulse_latency_ms);
        EXPECT_EQ(buffer, c.frames);
        // Such a buffer leaves the stream full: the whole stream is ahead of each pull.
        if (c.pulse_latency_ms && buffer != 1024 && std::string(c.driver) == "pulseaudio") {
            EXPECT_EQ(platform::sdl::output_frames(c.driver, buffer, 44100, c.pulse_latency_ms),
                      static_cast<size_t>(std::atoi(c.pulse_latency_ms)) * 44100 / 1000);
        }
    }
}
