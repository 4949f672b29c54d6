// The kit's own reading of a song before the music library plays it: the songs it refuses
// (those the library reads outside its tables on), what it says is missing from a song cut
// short, and that no cut of a song makes it read outside the bytes.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/player.h"
#include "kit/song_check.h"
#include "kit/song_trial.h"
#include "test_song.h"

namespace {

// Two instruments of one 16-bit sample each (128 bytes of sample data), one pattern.
xm::module two_instruments() {
    xm::module m = kit_test::song(1, {0}, {});
    m.instruments.push_back(m.instruments[0]);
    return m;
}

// Where the parts of a written two_instruments() song start.
struct landmarks {
    size_t pattern, instrument1, instrument2, end;
};

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

landmarks find(const std::vector<uint8_t>& b) {
    landmarks l{};
    l.pattern = 60 + u32(b, 60);
    l.instrument1 = l.pattern + u32(b, l.pattern) + (b[l.pattern + 7] | (b[l.pattern + 8] << 8));
    l.instrument2 = l.instrument1 + u32(b, l.instrument1) + 40 + 128;
    l.end = b.size();
    return l;
}

TEST(SongCheck, SaysWhatACutSongLacks) {
    const std::vector<uint8_t> whole = xm::write(two_instruments());
    const landmarks l = find(whole);
    ASSERT_EQ(l.instrument2 + u32(whole, l.instrument2) + 40 + 128, l.end);
    struct row {
        const char* what;
        size_t size;
        const char* says;   // "" for a whole song
    } rows[] = {
        {"whole", l.end, ""},
        {"in the pattern", l.pattern + 20, "the file ends in pattern 0 of 1: the rest of the notes and every instrument are missing"},
        {"before the instruments", l.instrument1,
         "the file ends before instrument 1 of 2: instruments 1 to 2 play as silence"},
        {"in the first instrument's headers", l.instrument1 + 100,
         "the file ends in the headers of instrument 1 of 2: instruments 1 to 2 play as silence"},
        {"in the first instrument's samples", l.instrument2 - 28,
         "the file ends in the sample data of instrument 1 of 2, 28 bytes short; instrument 2 plays as silence"},
        {"before the last instrument", l.instrument2,
         "the file ends before instrument 2 of 2: instrument 2 plays as silence"},
        {"one byte short", l.end - 1, "the file ends in the sample data of instrument 2 of 2, 1 byte short"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(r.size));
        const kit::song_check got = kit::check_song(cut);
        EXPECT_TRUE(got.is_xm);
        EXPECT_EQ(got.refusal, "");
        EXPECT_EQ(got.shortfall, r.says);
    }
}

TEST(SongCheck, RefusesWhatTheLibraryReadsOutsideItsTablesOn) {
    struct row {
        const char* what;
        xm::module song;
        const char* refusal;   // "" when the song is played
    };
    xm::module many = two_instruments();
    while (many.instruments.size() < 129) many.instruments.push_back(many.instruments[0]);
    xm::module most = many;
    most.instruments.pop_back();
    xm::module sustain = two_instruments();
    sustain.instruments[1].volume_envelope = {{0, 64}, {8, 0}};
    sustain.instruments[1].sustain_point = 32;
    xm::module loop = two_instruments();
    loop.instruments[0].volume_envelope = {{0, 64}, {8, 0}};
    loop.instruments[0].volume_loop_start = 40;
    loop.instruments[0].volume_loop_end = 41;
    xm::module inside = two_instruments();
    inside.instruments[0].volume_envelope = {{0, 64}, {8, 0}};
    inside.instruments[0].sustain_point = 31;   // past its points, but inside the library's table
    const row rows[] = {
        {"129 instruments", many, "its header says 129 instruments, more than the 128 an XM module can have"},
        {"128 instruments", most, ""},
        {"a sustain point past the table", sustain,
         "instrument 2's volume envelope has its sustain point at point 32, past the 32 points an envelope can have"},
        {"a loop start past the table", loop,
         "instrument 1's volume envelope has its loop start at point 40, past the 32 points an envelope can have"},
        {"a sustain point inside the table", inside, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::vector<uint8_t> bytes = xm::write(r.song);
        EXPECT_EQ(kit::check_song(bytes).refusal, r.refusal);
        EXPECT_EQ(kit::judge_song(bytes, 60).refusal, r.refusal);
        kit::module m;
        EXPECT_EQ(kit::load_module_bytes(bytes, m), *r.refusal ? kit::err_bad_module : kit::ok);
    }
    // The header's count alone, with the instruments not in the file.
    std::vector<uint8_t> promised = xm::write(two_instruments());
    promised[72] = 200;
    EXPECT_EQ(kit::check_song(promised).refusal, "its header says 200 instruments, more than the 128 an XM module can have");
}

// Processor time of the finished child processes so far, in microseconds.
int64_t children_us() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return (int64_t{r.ru_utime.tv_sec} + r.ru_stime.tv_sec) * 1000000 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
}

// A song is played in a child process once: asked again about the same bytes (as the
// capture's limit and the show's load both ask), the kit gives that trial's answer; other
// bytes, or the same tried muted, get a trial of their own.
TEST(SongCheck, TheSameSongIsTriedOnce) {
    const std::vector<uint8_t> bytes = xm::write(kit_test::song(40, std::vector<uint8_t>(40, 0), {}));
    std::vector<uint8_t> other = bytes;
    other[17] ^= 1;   // a letter of the name
    const int64_t before = children_us();
    EXPECT_EQ(kit::judge_song(bytes, 60).refusal, "");
    const int64_t tried = children_us();
    if (tried == before) GTEST_SKIP() << "no child process here";
    EXPECT_EQ(kit::judge_song(bytes, 60).refusal, "");
    EXPECT_EQ(children_us(), tried);
    EXPECT_EQ(kit::judge_song(other, 60).refusal, "");
    const int64_t other_tried = children_us();
    EXPECT_GT(other_tried, tried);
    // Tried the way a muted player plays it: a trial of its own.
    EXPECT_EQ(kit::judge_song(bytes, 60, true).refusal, "");
    EXPECT_GT(children_us(), other_tried);
}

// Asked without waiting, the kit gives the trial while it runs, and its answer is the one
// the waiting question gets.
TEST(SongCheck, ASongJudgedAheadGivesItsTrialToFollow) {
    const std::vector<uint8_t> bytes = xm::write(kit_test::song(30, std::vector<uint8_t>(30, 0), {}));
    const kit::song_check ahead = kit::judge_song_ahead(bytes, 60, true);
    EXPECT_EQ(ahead.refusal, "");
    if (!ahead.trial) GTEST_SKIP() << "no child process here";
    EXPECT_TRUE(kit::trial_reaches(*ahead.trial, 1));
    EXPECT_EQ(kit::judge_song(bytes, 60, true).refusal, "");
    EXPECT_EQ(ahead.trial->state.load(), kit::song_trial::passed);
    // Over, it is no longer handed out: the answer is known.
    EXPECT_EQ(kit::judge_song_ahead(bytes, 60, true).trial, nullptr);
}

// A module played behind its trial plays a tick only once the trial has played that tick
// and the lead after it, waits for the trial where it has not, and ends where the trial has
// refused the song; a restart counts its ticks from the start again.
TEST(SongTrial, APlayerBehindItWaitsForItAndEndsAtItsRefusal) {
    kit::module m;
    ASSERT_EQ(kit::load_module_bytes(xm::write(kit_test::song(4, {0, 1, 2, 3}, {})), m), kit::ok);
    auto trial = std::make_shared<kit::song_trial>();
    m.trial = trial;
    ASSERT_EQ(kit::start_module(m), 0);
    xmp_frame_info fi{};
    trial->advance(kit::trial_lead_ticks + 3);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(kit::play_tick(m, fi)) << "tick " << i;

    std::atomic<int> fourth{-1};
    std::thread player([&] { fourth = kit::play_tick(m, fi) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fourth.load(), -1) << "the fourth tick was played before the trial got past it";
    trial->advance(kit::trial_lead_ticks + 4);
    player.join();
    EXPECT_EQ(fourth.load(), 1);

    ASSERT_EQ(kit::start_module(m), 0);
    std::atomic<int> after_restart{0};
    std::thread restarted([&] {
        for (int i = 0; i < 4 && kit::play_tick(m, fi); ++i) ++after_restart;
    });
    for (int i = 0; i < 500 && after_restart.load() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(after_restart.load(), 4) << "the ticks after a restart were not counted from the start";
    if (after_restart.load() < 4) trial->advance(kit::trial_lead_ticks + 100);
    restarted.join();

    kit::song_check refused;
    refused.refusal = "the music library crashes while playing it at position 2, row 5 (a memory fault, SIGSEGV)";
    trial->conclude(refused);
    EXPECT_FALSE(kit::play_tick(m, fi));
    EXPECT_TRUE(m.refused.load());
    EXPECT_EQ(kit::trial_refusal(*trial), refused.refusal);

    // A trial the song passed leaves the player free.
    kit::module free_one;
    ASSERT_EQ(kit::load_module_bytes(xm::write(kit_test::song(4, {0, 1, 2, 3}, {})), free_one), kit::ok);
    free_one.trial = std::make_shared<kit::song_trial>();
    free_one.trial->conclude(kit::song_check{});
    ASSERT_EQ(kit::start_module(free_one), 0);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(kit::play_tick(free_one, fi)) << "tick " << i;
}

TEST(SongCheck, OnlyAnXmModuleReachesTheLibrary) {
    // A module of another format (a 4-channel ProTracker header with no patterns) and bytes
    // that are no module: the library's other loaders never see them.
    std::vector<uint8_t> mod(1084 + 1024, 0);
    std::memcpy(mod.data() + 1080, "M.K.", 4);
    mod[950] = 1;   // one position
    for (const std::vector<uint8_t>& bytes : {mod, std::vector<uint8_t>(2000, 0x41)}) {
        EXPECT_FALSE(kit::check_song(bytes).is_xm);
        kit::module m;
        EXPECT_EQ(kit::load_module_bytes(bytes, m), kit::err_bad_module);
    }
}

TEST(SongCheck, NoCutOfASongIsReadOutsideItsBytes) {
    // Under the sanitizers, a read past the end of any cut is reported.
    const std::vector<uint8_t> whole = xm::write(two_instruments());
    for (size_t size = 0; size <= whole.size(); ++size) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        const kit::song_check got = kit::check_song(cut);
        EXPECT_EQ(got.is_xm, size >= 17) << size;
        if (size >= 80 && size < whole.size()) {
            EXPECT_NE(got.shortfall, "") << size;
        }
    }
}

}  // namespace
