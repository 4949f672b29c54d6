// The player on a real-time output that holds audio ahead of what it pulls: the status and
// the syncs arrive when the first sample of their tick plays, never before, on a clock the
// test drives by hand; none is lost or repeated when the output stalls, the song stops or
// starts again.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kit/player.h"
#include "test_song.h"

namespace {

using namespace kit_test;

constexpr int64_t nanoseconds = 1000000000;
constexpr int64_t block = 1024;             // frames per pull, and what the output holds ahead
constexpr int64_t poll_every = 1000000;     // a status request each millisecond

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

struct delivery {
    uint32_t value, position, row;
    int64_t at;   // fake time of the callback
};
std::vector<delivery>* deliveries = nullptr;

void on_sync(uint32_t value, uint32_t position, uint32_t row) {
    deliveries->push_back({value, position, row, fake_now});
}

// The output plays the frame `block` before each pull's first one when it pulls, and one
// frame per sample period: frame f is heard at (f + block) / rate.
int64_t time_of(int64_t frames) { return (frames * nanoseconds + kit::sample_rate - 1) / kit::sample_rate; }
int64_t heard_at(int64_t frame) { return time_of(frame + block); }
int64_t playing_at(int64_t t) { return t * kit::sample_rate / nanoseconds - block; }

// Orders 0 1 0, syncs on both patterns, one row with two.
const std::vector<planted> sync_cells = {
    {0, 0, 0, 0x20, 0x01, 0}, {0, 9, 1, 0x20, 0x02, 0}, {1, 0, 0, 0x20, 0x03, 0},
    {1, 0, 1, 0x20, 0x04, 0}, {1, 63, 0, 0x20, 0x05, 0},
};
constexpr int positions = 3;
constexpr int64_t song_frames = static_cast<int64_t>(positions) * rows * row_frames;

// Every sync row of the song as played, in order, with the frame its first tick starts at.
struct expected_sync {
    uint32_t value, position, row;
    int64_t frame;
};
std::vector<expected_sync> syncs_of_song() {
    const uint8_t orders[positions] = {0, 1, 0};
    std::vector<expected_sync> list;
    for (int p = 0; p < positions; ++p)
        for (const planted& c : sync_cells) {
            if (c.pattern != orders[p]) continue;
            list.push_back({c.param, static_cast<uint32_t>(p), static_cast<uint32_t>(c.row),
                            static_cast<int64_t>(p * rows + c.row) * row_frames});
        }
    // Within a row, channel order (the cells above are listed that way).
    std::stable_sort(list.begin(), list.end(), [](const expected_sync& a, const expected_sync& b) { return a.frame < b.frame; });
    return list;
}

// The frame a status's row starts at.
int64_t row_start(const kit::play_status& s) { return static_cast<int64_t>(s.position * rows + s.row) * row_frames; }

class heard_clock : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir.at("s.xm"), xm::write(song(2, {0, 1, 0}, sync_cells)));
        ASSERT_EQ(kit::load_module(dir.at("s.xm").c_str(), 1, &module), kit::ok);
        music.set_clock(fake_clock);
        music.set_sync_callback(on_sync);
        deliveries = &got;
        fake_now = 0;
    }
    void TearDown() override {
        music.stop();
        deliveries = nullptr;
        EXPECT_EQ(kit::free_module(module), kit::ok);
    }

    // Runs the output from the fake time now until `until`: a pull whenever one is due
    // (while `pulling`), a catch-up every millisecond, each followed by a status check
    // while `checking`.
    void run(int64_t until, bool pulling, bool checking = true) {
        std::vector<int16_t> buffer(static_cast<size_t>(block) * kit::output_channels);
        for (;;) {
            const int64_t next_pull = pulling ? time_of(pulls * block) : until + 1;
            const int64_t next_poll = (fake_now / poll_every + 1) * poll_every;
            const int64_t next = std::min(next_pull, next_poll);
            if (next > until) break;
            fake_now = next;
            if (next == next_pull) {
                music.render(buffer.data(), static_cast<size_t>(block), static_cast<size_t>(block));
                ++pulls;
            } else {
                music.catch_up();
                if (checking) check_status();
            }
        }
        fake_now = until;
    }

    // The status is the row being heard, no earlier, and at most a frame or two behind.
    void check_status() {
        const kit::play_status s = music.status();
        const int64_t playing = std::min(playing_at(fake_now), pulls * block - block);
        if (playing < 0) {
            ASSERT_EQ(row_start(s), 0) << "at " << fake_now;
            return;
        }
        int64_t start = row_start(s);   // in the pass through the order list being heard
        while (start + song_frames <= playing) start += song_frames;
        ASSERT_LE(start, playing) << "announced before it is heard, at " << fake_now;
        ASSERT_GT(start + row_frames, playing - 2) << "announced late, at " << fake_now;
    }

    temp_dir dir;
    kit::module* module = nullptr;
    kit::player music;
    std::vector<delivery> got;
    int64_t pulls = 0;
};

TEST_F(heard_clock, StatusAndSyncsArriveWhenTheirFirstSampleIsHeardThroughTheSongAndItsRestart) {
    ASSERT_EQ(music.start(module, false), kit::ok);
    // The whole order list and a little of its second pass.
    run(heard_at(song_frames + 20 * row_frames), true);

    std::vector<expected_sync> expected = syncs_of_song();
    for (expected_sync e : syncs_of_song()) {
        e.frame += song_frames;
        if (e.frame < 20 * row_frames + song_frames) expected.push_back(e);
    }
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "sync " << k);
        EXPECT_EQ(got[k].value, expected[k].value);
        EXPECT_EQ(got[k].position, expected[k].position);
        EXPECT_EQ(got[k].row, expected[k].row);
        // Never before the row is heard; at the first status request or pull after it.
        EXPECT_GE(got[k].at, heard_at(expected[k].frame));
        EXPECT_LT(got[k].at, heard_at(expected[k].frame + 2) + poll_every);
    }
}

TEST_F(heard_clock, AStalledOutputHoldsTheStatusAndAStopAnnouncesWhatWasHandedOut) {
    ASSERT_EQ(music.start(module, false), kit::ok);
    // Pull until the second pattern's first tick has been handed out but not heard, then
    // stop pulling for a second.
    const int64_t second_pattern = rows * row_frames;
    const int64_t pulls_wanted = second_pattern / block + 1;
    run(time_of(pulls_wanted * block) - 1, true);
    ASSERT_EQ(pulls, pulls_wanted);
    const int64_t handed = pulls * block;
    ASSERT_GT(handed, second_pattern);
    ASSERT_LT(handed - block, second_pattern);
    run(fake_now + nanoseconds, false);
    // The clock ran on only as far as the last pull reached: the first pattern's last row.
    EXPECT_EQ(music.status().position, 0u);
    EXPECT_EQ(music.status().row, 63u);
    ASSERT_EQ(got.size(), 2u);

    // Stopping announces every tick handed out, each sync once.
    music.stop();
    const kit::play_status s = music.status();
    EXPECT_LE(row_start(s), handed - 1);
    EXPECT_GT(row_start(s) + row_frames, handed - 1);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].value, 0x03u);
    EXPECT_EQ(got[3].value, 0x04u);
    run(fake_now + nanoseconds, false, false);
    EXPECT_EQ(got.size(), 4u) << "nothing after the stop";

    // Started again: from the top, with nothing of the first run left to announce.
    pulls = 0;
    fake_now = 0;
    ASSERT_EQ(music.start(module, false), kit::ok);
    EXPECT_EQ(row_start(music.status()), 0);
    run(heard_at(10 * row_frames), true);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[4].value, 0x01u);
    EXPECT_EQ(got[5].value, 0x02u);
    EXPECT_GE(got[5].at, heard_at(9 * row_frames));
}

}  // namespace
