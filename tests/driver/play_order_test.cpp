// The show's course through a song, worked out before it plays: against the kit's own
// WAV-device run poll by poll, and over songs that end the show, loop short of its end,
// jump back, restart past their start, or hold position 0 below row 32.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "driver/play_order.h"
#include "kit/kit.h"
#include "test_song.h"

namespace {

using kit_test::planted;

constexpr uint8_t jump = 0x0B, pattern_break = 0x0D, set_speed = 0x0F;

// One tick a row, so that a 64-row position lasts 1.28 s; `orders` positions of
// patterns 0 and 1 in turn, with the cells given; pattern 2 (with cells of its own) at
// position `third`, if given.
xm::module quick_song(int orders, std::vector<planted> cells = {}, int restart = 0, int third = -1) {
    std::vector<uint8_t> list;
    for (int i = 0; i < orders; ++i) list.push_back(static_cast<uint8_t>(i == third ? 2 : i % 2));
    for (int p = 0; p < 3; ++p) cells.push_back({p, 0, 1, set_speed, 1, 0});
    xm::module m = kit_test::song(3, list, cells);
    m.restart = restart;
    return m;
}

play_order follow(const xm::module& m) {
    const std::vector<uint8_t> bytes = xm::write(m);
    return play_order_of(bytes, song_followed_seconds);
}

TEST(PlayOrder, FirstHeardPositionsMatchTheKitsPolls) {
    // A sync command and the row-32 cue in the first position, 26 positions in all.
    const xm::module m = quick_song(26, {{0, 8, 0, kit::sync_effect, 66, 0}});
    const play_order order = follow(m);
    ASSERT_EQ(order.error, 0);
    ASSERT_TRUE(order.ends);

    kit_test::temp_dir dir;
    const kit_test::run_result run = kit_test::run_wav(dir, m, static_cast<int>(order.polls) + 10);
    ASSERT_EQ(run.status.size(), static_cast<size_t>(order.polls) + 10);
    // The show ends with position 24; the analysis follows no further.
    EXPECT_EQ(order.first_heard[25], -1);
    for (size_t p = 0; p < 25; ++p) {
        size_t first = 0;
        while (first < run.status.size() && run.status[first].position != p) ++first;
        ASSERT_GE(order.first_heard[p], 0) << "position " << p;
        // Poll i (from 0) hears the ticks that start before sound frame 630 (i + 1).
        EXPECT_EQ(first, static_cast<size_t>(order.first_heard[p] / sound_frames_per_poll)) << "position " << p;
    }
    // The start wait ends at the first poll that hears row 32.
    size_t cue = 0;
    while (run.status[cue].position == 0 && run.status[cue].row < 32) ++cue;
    EXPECT_EQ(order.cue, start_cue::row_32);
    EXPECT_EQ(order.wait_polls, static_cast<int64_t>(cue) + 1);
    EXPECT_EQ(order.scenes[1].first_poll, order.wait_polls);
    // The pattern with the sync plays at every even position before the end (0 .. 22).
    EXPECT_EQ(order.syncs_heard, 12);
    EXPECT_EQ(order.blinks_heard, 12);
    EXPECT_EQ(order.outline.syncs.size(), 1u);
}

TEST(PlayOrder, SongsThatDoAndDoNotEndTheShow) {
    struct row {
        const char* what;
        xm::module song;
        bool ends;
        int stuck_scene;
        std::string reason;   // a part of never_ends_reason
    };
    const row rows[] = {
        {"26 positions", quick_song(26), true, 0, ""},
        {"25 positions, the last one reached", quick_song(25), true, 0, ""},
        {"14 positions, then round again", quick_song(14), false, 4,
         "the song never reaches position 14 (it plays positions 0 to 13, then goes back to position 0), so scene 4 "
         "plays on for ever"},
        {"20 positions, restart at 16", quick_song(20, {}, 16), false, 6,
         "never reaches position 22 (it plays positions 0 to 19, then goes back to position 16)"},
        {"a jump from position 9 back to 3", quick_song(12, {{2, 10, 0, jump, 3, 0}}, 0, 9), false, 3,
         "never reaches position 10"},
        {"24 positions: one short of the end", quick_song(24), false, 7, "never reaches position 24"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const play_order order = follow(r.song);
        ASSERT_EQ(order.error, 0);
        EXPECT_EQ(order.ends, r.ends);
        const std::string reason = never_ends_reason(order, song_followed_seconds);
        if (r.ends) {
            EXPECT_EQ(reason, "");
            for (int s = 1; s <= 7; ++s) {
                EXPECT_GE(order.scenes[s].first_poll, 0) << "scene " << s;
                EXPECT_GE(order.scenes[s].last_poll, order.scenes[s].first_poll) << "scene " << s;
            }
            EXPECT_EQ(order.polls, order.scenes[7].last_poll + 1);
            continue;
        }
        EXPECT_EQ(order.stuck_scene, r.stuck_scene);
        EXPECT_TRUE(order.came_round);
        EXPECT_NE(reason.find(r.reason), std::string::npos) << reason;
        EXPECT_GE(order.scenes[r.stuck_scene].first_poll, 0);
        EXPECT_EQ(order.scenes[r.stuck_scene].last_poll, -1);
        if (r.stuck_scene < 7) {
            EXPECT_EQ(order.scenes[r.stuck_scene + 1].first_poll, -1);
        }
    }
}

TEST(PlayOrder, StartWaitEndsByRowThirtyTwoOrByTheRowsStartingOver) {
    // Position 0 broken off after 16 rows: the next position ends the wait.
    const play_order next = follow(quick_song(26, {{0, 15, 0, pattern_break, 0, 0}}));
    EXPECT_EQ(next.cue, start_cue::later_position);
    EXPECT_TRUE(next.ends);
    // A song of one 16-row position: its rows start over, and the wait ends there; the
    // first scene then plays for ever.
    const play_order alone = follow(quick_song(1, {{0, 15, 0, pattern_break, 0, 0}}));
    EXPECT_EQ(alone.cue, start_cue::rows_restart);
    // Row 0 again at sound frame 16 * 882: the first poll to hear it is the 23rd.
    EXPECT_EQ(alone.wait_polls, 16 * 882 / 630 + 1);
    EXPECT_FALSE(alone.ends);
    EXPECT_EQ(alone.stuck_scene, 1);
    // A song whose every order is a one-row pattern at position 0: row 0 for ever.
    xm::module still = quick_song(1);
    xm::pattern& one = still.patterns[0];
    one.rows = 1;
    one.cells.erase(one.cells.begin() + 2, one.cells.end());
    const play_order held = follow(still);
    EXPECT_EQ(held.cue, start_cue::never);
    EXPECT_EQ(held.stuck_scene, 0);
    EXPECT_NE(never_ends_reason(held, song_followed_seconds).find("never gets to row 32"), std::string::npos);
}

TEST(PlayOrder, BytesThatAreNoSongGiveTheKitsError) {
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'};
    const play_order order = play_order_of(garbage, 10);
    EXPECT_EQ(order.error, kit::err_bad_module);
    EXPECT_FALSE(order.ends);
    EXPECT_NE(never_ends_reason(order, 10).find("cannot be played"), std::string::npos);
}

}  // namespace

namespace {

// A damaged module (found by fuzzing) on which the library's tempo falls to 0: its ticks
// hold no sound and take no time, for ever. (As found it said 129 instruments, which the
// kit now refuses; 128 here.)
const uint8_t standing_song[] = {
    0x45, 0x78, 0x74, 0x65, 0x6e, 0x64, 0x65, 0x64, 0x20, 0x4d, 0x6f, 0x64, 0x75, 0x6c, 0x65, 0x3a, 0x20, 0x73, 0x65, 0x65,
    0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1a, 0x46, 0x61,
    0x73, 0x74, 0x54, 0x72, 0x61, 0x63, 0x6b, 0x65, 0x72, 0x20, 0x76, 0x33, 0x2e, 0x30, 0x30, 0x00, 0x00, 0x00, 0x04, 0x01,
    0x14, 0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00, 0x03, 0x01, 0x00, 0x96, 0x00,
    0x04, 0x01, 0x00, 0x01, 0x00, 0xff, 0xff, 0x54, 0x82, 0x72, 0x76, 0xec, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x05, 0x49, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x44, 0x69, 0x67, 0x69, 0x74, 0x72, 0x61, 0x6b, 0x6b, 0x65, 0x72, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,
    0x00, 0x10, 0x00, 0x33, 0x00, 0x87, 0x28, 0x01, 0x40, 0x9a, 0x09, 0x20, 0x42, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x87,
    0x2c, 0x01, 0x40, 0x80, 0x80, 0x80, 0x98, 0x0a, 0x0f, 0x80, 0x80, 0x80, 0x87, 0x30, 0x01, 0x40, 0x98, 0x3a, 0x08, 0x80,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x87, 0x34, 0x01, 0x40, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xee, 0x00, 0x00, 0x00,
    0x00, 0x28, 0x00, 0x7b, 0xff, 0x80, 0x80, 0x87, 0x30, 0x01, 0x40, 0x98, 0x20, 0x08, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

TEST(PlayOrder, SongWhoseTicksTakeNoTimeCountsAsStopped) {
    const play_order order = play_order_of(standing_song, song_followed_seconds);
    ASSERT_EQ(order.error, 0);
    EXPECT_FALSE(order.ends);
    EXPECT_TRUE(order.song_stops);
    EXPECT_NE(never_ends_reason(order, song_followed_seconds).find("it stops playing"), std::string::npos);

    // The kit's player gives silence from there on rather than waiting for the next tick
    // that takes time: every poll returns.
    kit_test::temp_dir dir;
    const std::string path = dir.at("song.xm");
    kit_test::write_file(path, std::vector<uint8_t>(std::begin(standing_song), std::end(standing_song)));
    kit::use_wav_output(dir.at("out.wav").c_str());
    kit::set_defaults();
    kit::detect();
    int32_t period = 0;
    ASSERT_EQ(kit::measure_refresh(&period), kit::ok);
    ASSERT_EQ(kit::init(), kit::ok);
    kit::module* m = nullptr;
    ASSERT_EQ(kit::load_module(path.c_str(), 1, &m), kit::ok);
    ASSERT_EQ(kit::start_timer(period, nullptr), kit::ok);
    const kit::play_handle handle = kit::play(m, 0);
    for (int i = 0; i < 100; ++i) {
        kit::play_status s{};
        ASSERT_EQ(kit::get_status(handle, &s), kit::ok);
    }
    kit::stop(m);
    EXPECT_EQ(kit::free_module(m), kit::ok);
    kit::close();
    kit::use_wav_output(nullptr);
    EXPECT_EQ(kit_test::read_file(dir.at("out.wav")).size(), 44u + 100 * 630 * 4);
}

}  // namespace
