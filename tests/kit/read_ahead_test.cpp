// The player's read-ahead mode against its direct mode: the same samples, status values and
// sync callbacks (on the rendering thread) render call by render call, and a stop or a
// restart in the middle of reading ahead.
#include <gtest/gtest.h>

#include <thread>

#include "kit/player.h"
#include "test_song.h"

namespace {

using namespace kit_test;

struct heard_sync {
    uint32_t value, position, row;
    size_t call;   // render calls made before it arrived
    bool off_thread;
    bool operator==(const heard_sync&) const = default;
};

struct call_result {
    std::vector<int16_t> samples;
    kit::play_status status;
    bool operator==(const call_result& o) const {
        return samples == o.samples && status.position == o.status.position && status.pattern == o.status.pattern &&
               status.row == o.status.row && status.sync == o.status.sync;
    }
};

struct record {
    std::vector<call_result> calls;
    std::vector<heard_sync> syncs;
};

record* recording = nullptr;
std::thread::id renderer;

void on_sync(uint32_t value, uint32_t position, uint32_t row) {
    recording->syncs.push_back({value, position, row, recording->calls.size(),
                                std::this_thread::get_id() != renderer});
}

// Render calls of these sizes in turn: single frames, a poll, a tick, and more than the
// whole ring at once, so that the reader catches up with the producer inside one call.
const size_t call_sizes[] = {630, 1, 882, 50000, 3, 7000, 0, 1764};

class read_ahead : public ::testing::Test {
protected:
    void SetUp() override {
        // Orders 0 1 0 1, syncs on both patterns and a tempo change, so that the ticks
        // change size.
        const xm::module m = song(2, {0, 1, 0, 1}, {
            {0, 0, 0, 0x20, 0x01, 0},
            {0, 5, 1, 0x20, 0x22, 0},
            {0, 40, 0, 0x0F, 0x50, 0},   // 80 BPM from here on
            {1, 0, 1, 0x20, 0x33, 0},
            {1, 0, 0, 0x20, 0x34, 0},
            {1, 63, 1, 0x20, 0x35, 0},
        });
        write_file(dir.at("s.xm"), xm::write(m));
        ASSERT_EQ(kit::load_module(dir.at("s.xm").c_str(), 1, &module), kit::ok);
        music.set_sync_callback(on_sync);
    }
    void TearDown() override {
        music.stop();
        music.set_sync_callback(nullptr);
        if (module) {
            EXPECT_EQ(kit::free_module(module), kit::ok);
        }
    }

    // Renders `total` frames in calls of call_sizes, recording each call.
    record play(size_t total) {
        record r;
        recording = &r;
        renderer = std::this_thread::get_id();
        for (size_t done = 0, i = 0; done < total; ++i) {
            const size_t n = std::min(call_sizes[i % std::size(call_sizes)], total - done);
            call_result c;
            c.samples.resize(n * kit::output_channels);
            music.render(c.samples.data(), n, 0);
            music.heard(0);   // played as soon as it is written
            c.status = music.status();
            r.calls.push_back(std::move(c));
            done += n;
        }
        recording = nullptr;
        return r;
    }

    record start_and_play(bool ahead, size_t total) {
        EXPECT_EQ(music.start(module, ahead), kit::ok);
        return play(total);
    }

    temp_dir dir;
    kit::module* module = nullptr;
    kit::player music;
};

// About the frames in one pass through the order list: 125 BPM up to row 40, then 80 BPM.
constexpr size_t first_pass = 40 * row_frames + (24 + 3 * rows) * speed * 1378;

void expect_same(const record& direct, const record& ahead) {
    ASSERT_EQ(ahead.calls.size(), direct.calls.size());
    for (size_t k = 0; k < direct.calls.size(); ++k) ASSERT_TRUE(ahead.calls[k] == direct.calls[k]) << "render call " << k;
    EXPECT_EQ(ahead.syncs, direct.syncs);
}

TEST_F(read_ahead, GivesWhatDirectPlayGivesCallByCallThroughTheSongAndItsRestart) {
    const size_t total = first_pass + first_pass / 3;
    const record direct = start_and_play(false, total);
    const record ahead = start_and_play(true, total);
    expect_same(direct, ahead);
    // The run went through the whole order list and started it again, with the syncs
    // delivered on the rendering thread.
    ASSERT_GT(direct.syncs.size(), 10u);
    EXPECT_EQ(direct.syncs[3].value, 0x33u);
    EXPECT_EQ(direct.syncs[10], (heard_sync{0x01, 0, 0, direct.syncs[10].call, false}));
    EXPECT_GT(direct.syncs[10].call, direct.syncs[9].call);
    for (const heard_sync& s : ahead.syncs) EXPECT_FALSE(s.off_thread);
}

TEST_F(read_ahead, StopsAndRestartsFromTheBeginningWhereverItIsStopped) {
    const size_t again = 40000;
    const record fresh = start_and_play(false, again);
    // Stopped before anything was read, inside a tick, after the ring has been filled and
    // emptied several times; restarted after a stop and by a start while playing.
    for (size_t before : {size_t{0}, size_t{1}, size_t{300000}}) {
        for (bool with_stop : {true, false}) {
            SCOPED_TRACE(testing::Message() << before << " frames first, " << (with_stop ? "stop" : "no stop"));
            start_and_play(true, before);
            if (with_stop) {
                music.stop();
                EXPECT_FALSE(music.playing(module));
                int16_t tail[64];
                music.render(tail, 32, 0);
                EXPECT_EQ(std::count(std::begin(tail), std::end(tail), 0), 64) << "sound after the stop";
            }
            expect_same(fresh, start_and_play(true, again));
        }
    }
    // And back to direct play after reading ahead.
    start_and_play(true, 5000);
    expect_same(fresh, start_and_play(false, again));
}

}  // namespace
