// Playing through the WAV-file device: syncs delivered when heard, status following the
// song, W commands kept out of the sound, the WAV file itself.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/player.h"
#include "kit/song_trial.h"
#include "platform/audio.h"
#include "platform/headless.h"
#include "test_song.h"

namespace {

using namespace kit_test;

// Where the song is heard at the end of a poll: the tick holding the poll's last sample.
struct place {
    uint32_t position, row;
};
place heard_after_poll(int poll, int song_length) {
    const int64_t last_sample = static_cast<int64_t>(poll + 1) * frames_per_poll - 1;
    const int64_t row_index = last_sample / row_frames;
    return {static_cast<uint32_t>((row_index / rows) % song_length), static_cast<uint32_t>(row_index % rows)};
}

// The poll during which the first sample of (position, row) goes out.
int poll_hearing(int position, int row) {
    return static_cast<int>(static_cast<int64_t>(position * rows + row) * row_frames / frames_per_poll);
}

class playback : public ::testing::Test {
protected:
    temp_dir dir;
};

TEST_F(playback, SyncsArriveWithValuePositionAndRowWhenTheirRowIsHeard) {
    // Orders 0 1 0: the first pattern comes back at position 2 with its syncs.
    const xm::module m = song(2, {0, 1, 0}, {
        {0, 2, 0, 0x20, 0x42, 0},
        {0, 8, 1, 0x20, 0x07, 0},
        {1, 0, 1, 0x20, 0x11, 0},
        {1, 0, 0, 0x20, 0x10, 0},
        {1, 33, 0, 0x20, 0x00, 0},
    });
    const int polls = poll_hearing(2, 9) + 1;
    const run_result r = run_wav(dir, m, polls);
    const std::vector<sync_call> expected = {
        {0x42, 0, 2, poll_hearing(0, 2)},  {0x07, 0, 8, poll_hearing(0, 8)},
        {0x10, 1, 0, poll_hearing(1, 0)},  {0x11, 1, 0, poll_hearing(1, 0)},   // channel order
        {0x00, 1, 33, poll_hearing(1, 33)},
        {0x42, 2, 2, poll_hearing(2, 2)},  {0x07, 2, 8, poll_hearing(2, 8)},
    };
    EXPECT_EQ(r.syncs, expected);
    // The status's sync value is the last command heard, from the poll it was heard on.
    EXPECT_EQ(r.status[static_cast<size_t>(poll_hearing(0, 2)) - 1].sync, 0u);
    EXPECT_EQ(r.status[static_cast<size_t>(poll_hearing(0, 2))].sync, 0x42u);
    EXPECT_EQ(r.status[static_cast<size_t>(poll_hearing(1, 0))].sync, 0x11u);
    EXPECT_EQ(r.status[static_cast<size_t>(poll_hearing(1, 33))].sync, 0x00u);
    EXPECT_EQ(r.status.back().sync, 0x07u);
}

TEST_F(playback, StatusFollowsPositionPatternAndRowPollByPoll) {
    // Orders 1 0 1 so that pattern and position differ; run on past the end of the order
    // list into the restart.
    const xm::module m = song(2, {1, 0, 1}, {});
    const std::vector<uint8_t> orders = {1, 0, 1};
    const int polls = poll_hearing(3, 5);
    const run_result r = run_wav(dir, m, polls);
    ASSERT_EQ(r.status.size(), static_cast<size_t>(polls));
    for (int k = 0; k < polls; ++k) {
        const place p = heard_after_poll(k, 3);
        const kit::play_status& s = r.status[static_cast<size_t>(k)];
        ASSERT_EQ(s.position, p.position) << "poll " << k;
        ASSERT_EQ(s.row, p.row) << "poll " << k;
        ASSERT_EQ(s.pattern, orders[p.position]) << "poll " << k;
        ASSERT_EQ(s.sync, 0u);
    }
    EXPECT_EQ(r.frame_callbacks, polls);
}

// The library reads W as an arpeggio; the kit must keep it silent, touching nothing else:
// not the volume column of the same cell, not a real arpeggio elsewhere.
TEST_F(playback, WCommandsAreNotHeardAndOtherEffectsAre) {
    const std::vector<planted> arpeggio = {{1, 3, 1, 0x00, 0x37, 0}};
    const std::vector<planted> with_w = {
        {0, 2, 0, 0x20, 0x42, 0x30},   // W beside a set-volume in the volume column
        {0, 9, 1, 0x20, 0x37, 0},
        {1, 3, 0, 0x20, 0xFF, 0},
    };
    std::vector<planted> without_w;
    for (planted p : with_w) without_w.push_back({p.pattern, p.row, p.channel, 0, 0, p.volume});
    std::vector<planted> w_as_arpeggio;
    for (planted p : with_w) w_as_arpeggio.push_back({p.pattern, p.row, p.channel, 0, p.param, p.volume});

    auto plus = [](std::vector<planted> a, const std::vector<planted>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const int polls = poll_hearing(2, 0);
    const auto render = [&](const std::vector<planted>& cells) {
        return run_wav(dir, song(2, {0, 1}, cells), polls).wav;
    };
    const auto heard_with_w = render(plus(with_w, arpeggio));
    const auto heard_without_w = render(plus(without_w, arpeggio));
    ASSERT_EQ(heard_with_w.size(), 44u + static_cast<size_t>(polls) * frames_per_poll * 4);
    EXPECT_TRUE(heard_with_w == heard_without_w) << "a W command was heard";
    EXPECT_FALSE(render(plus(w_as_arpeggio, arpeggio)) == heard_without_w) << "the comparison is blind to arpeggios";
    EXPECT_FALSE(render(with_w) == heard_with_w) << "the real arpeggio was lost";
    EXPECT_FALSE(render(without_w) == render({})) << "the volume column beside W was lost";
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST_F(playback, WavFileHoldsOnePeriodPerPollWithAValidHeader) {
    for (int polls : {0, 1, 157}) {
        const run_result r = run_wav(dir, song(1, {0}, {}), polls);
        const uint32_t data_bytes = static_cast<uint32_t>(polls) * frames_per_poll * 4;
        ASSERT_EQ(r.wav.size(), 44u + data_bytes) << polls << " polls";
        EXPECT_EQ(std::string(r.wav.begin(), r.wav.begin() + 4), "RIFF");
        EXPECT_EQ(le32(r.wav, 4), 36 + data_bytes);
        EXPECT_EQ(std::string(r.wav.begin() + 8, r.wav.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le32(r.wav, 16), 16u);
        EXPECT_EQ(le16(r.wav, 20), 1);        // PCM
        EXPECT_EQ(le16(r.wav, 22), 2);        // stereo
        EXPECT_EQ(le32(r.wav, 24), 44100u);
        EXPECT_EQ(le32(r.wav, 28), 44100u * 4);
        EXPECT_EQ(le16(r.wav, 32), 4);
        EXPECT_EQ(le16(r.wav, 34), 16);
        EXPECT_EQ(std::string(r.wav.begin() + 36, r.wav.begin() + 40), "data");
        EXPECT_EQ(le32(r.wav, 40), data_bytes);
        EXPECT_EQ(r.frame_callbacks, polls);
    }
    // The music is in it, and the same run gives the same bytes.
    const run_result a = run_wav(dir, song(1, {0}, {}), 20);
    const run_result b = run_wav(dir, song(1, {0}, {}), 20);
    EXPECT_EQ(a.wav, b.wav);
    EXPECT_NE(std::count(a.wav.begin() + 44, a.wav.end(), 0), static_cast<std::ptrdiff_t>(a.wav.size() - 44));
}

// Muted (a capture that writes no sound), the WAV-file device follows the song through the
// same ticks: speed and tempo changes, a pattern loop and delay, a break and a jump give
// the status and the syncs of the heard run poll for poll, and nothing is written.
TEST_F(playback, MutedWavDeviceFollowsTheSongAsTheHeardOne) {
    const xm::module m = song(3, {0, 1, 2}, {
        {0, 2, 0, 0x20, 0x42, 0},   // sync
        {0, 4, 0, 0x0F, 0x03, 0},   // speed 3
        {0, 10, 1, 0x0F, 0x96, 0},  // tempo 150
        {0, 12, 0, 0x0E, 0x60, 0},  // loop start
        {0, 14, 0, 0x0E, 0x62, 0},  // loop twice
        {1, 8, 1, 0x0E, 0xE2, 0},   // row delay
        {1, 16, 0, 0x0D, 0x10, 0},  // break to row 10
        {2, 12, 1, 0x20, 0x42, 0},  // sync
        {2, 30, 0, 0x0B, 0x01, 0},  // jump back to position 1
    });
    constexpr int polls = 3000;
    const run_result heard = run_wav(dir, m, polls);
    kit::mute_wav_output(true);
    const run_result muted = run_wav(dir, m, polls);
    kit::mute_wav_output(false);
    ASSERT_EQ(muted.status.size(), heard.status.size());
    for (size_t k = 0; k < heard.status.size(); ++k) {
        const kit::play_status& a = heard.status[k];
        const kit::play_status& b = muted.status[k];
        ASSERT_EQ(std::vector<uint32_t>({b.position, b.pattern, b.row, b.sync}),
                  std::vector<uint32_t>({a.position, a.pattern, a.row, a.sync}))
            << "poll " << k;
    }
    // The jump comes round more than once in this many polls.
    EXPECT_GT(std::count_if(heard.syncs.begin(), heard.syncs.end(), [](const sync_call& c) { return c.row == 12; }), 2);
    EXPECT_EQ(muted.syncs, heard.syncs);
    EXPECT_EQ(muted.frame_callbacks, polls);
    EXPECT_EQ(muted.wav.size(), 44u);
    EXPECT_GT(heard.wav.size(), 44u + polls * frames_per_poll * 4 - 1);
}

// A muted song played behind its trial (a capture that writes no sound) moves while the
// trial is ahead of it; a refusal the trial comes to ends it at its next tick, and the kit
// says why while the status stays where the song ended.
TEST_F(playback, MutedSongBehindItsTrialEndsAtTheTrialsRefusal) {
    const std::string path = dir.at("song.xm");
    write_file(path, xm::write(song(2, {0, 1}, {})));
    auto trial = std::make_shared<kit::song_trial>();
    kit::reset();
    kit::use_wav_output(dir.at("out.wav").c_str());
    kit::mute_wav_output(true);
    kit::set_defaults();
    kit::detect();
    int32_t period = 0;
    ASSERT_EQ(kit::measure_refresh(&period), kit::ok);
    ASSERT_EQ(kit::init(), kit::ok);
    kit::module* mod = nullptr;
    ASSERT_EQ(kit::load_module(path.c_str(), 1, &mod), kit::ok);
    ASSERT_EQ(kit::follow_trial(mod, trial), kit::ok);
    ASSERT_EQ(kit::start_timer(period, nullptr), kit::ok);
    const kit::play_handle handle = kit::play(mod, 0);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(kit::follow_trial(mod, trial), kit::err_already_playing);

    trial->advance(kit::trial_lead_ticks + 200);
    kit::play_status s{};
    for (int i = 0; i < 100; ++i) ASSERT_EQ(kit::get_status(handle, &s), kit::ok);
    EXPECT_GT(s.row, 8u);
    EXPECT_EQ(kit::song_refusal(), "");

    kit::song_check refused;
    refused.refusal = "the music library crashes while playing it at position 1, row 3 (a memory fault, SIGSEGV)";
    trial->conclude(refused);
    ASSERT_EQ(kit::get_status(handle, &s), kit::ok);
    EXPECT_EQ(kit::song_refusal(), refused.refusal);
    const kit::play_status ended = s;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(kit::get_status(handle, &s), kit::ok);
    EXPECT_EQ(std::vector<uint32_t>({s.position, s.row}), std::vector<uint32_t>({ended.position, ended.row}));

    kit::stop(mod);
    EXPECT_EQ(kit::free_module(mod), kit::ok);
    kit::close();
    kit::use_wav_output(nullptr);
    kit::mute_wav_output(false);
}

// The WAV-file device plays through the platform's stepped output: open from init to
// close, and the file, the status and the syncs are the same however the output pulls
// (exactly each period, or in blocks of its own that leave audio queued between polls):
// a tick counts on the poll that plays its first sample, not the one that mixed it.
TEST_F(playback, WavDeviceStepsThePlatformOutputWhateverBlocksItPulls) {
    kit::reset();
    kit::use_wav_output(dir.at("x.wav").c_str());
    kit::set_defaults();
    kit::detect();
    EXPECT_EQ(headless::audio_open_format(), nullptr);
    ASSERT_EQ(kit::init(), kit::ok);
    const platform::audio_format* f = headless::audio_open_format();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->rate, kit::sample_rate);
    EXPECT_EQ(f->channels, kit::output_channels);
    EXPECT_EQ(f->clock, platform::audio_clock::stepped);
    kit::close();
    EXPECT_EQ(headless::audio_open_format(), nullptr);
    kit::reset();

    // A tempo change, so that ticks change size; run into the restart of the order list.
    const xm::module m = song(2, {0, 1}, {{0, 4, 0, 0x20, 0x42, 0}, {0, 30, 0, 0x0F, 0x50, 0},
                                          {1, 0, 1, 0x20, 0x07, 0}, {1, 63, 0, 0x20, 0x09, 0}});
    const int polls = 2100;
    const run_result exact = run_wav(dir, m, polls);
    ASSERT_EQ(exact.syncs.size(), 4u);
    ASSERT_EQ(exact.syncs[3], (sync_call{0x42, 0, 4, exact.syncs[3].poll})) << "the run reached the restart";
    for (size_t block : {size_t{1}, size_t{629}, size_t{1000}, size_t{4096}, size_t{20000}}) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        headless::set_audio_block(block);
        const run_result r = run_wav(dir, m, polls);
        EXPECT_TRUE(r.wav == exact.wav);
        EXPECT_EQ(r.syncs, exact.syncs);
        ASSERT_EQ(r.status.size(), exact.status.size());
        for (size_t k = 0; k < r.status.size(); ++k) {
            const kit::play_status& a = r.status[k];
            const kit::play_status& b = exact.status[k];
            ASSERT_TRUE(a.position == b.position && a.pattern == b.pattern && a.row == b.row && a.sync == b.sync)
                << "poll " << k;
        }
    }
    headless::set_audio_block(0);
}

TEST_F(playback, DeviceRecordNamesTheWavOutput) {
    kit::use_wav_output(dir.at("x.wav").c_str());
    kit::set_defaults();
    kit::detect();
    ASSERT_EQ(kit::init(), kit::ok);
    const kit::device_record& d = kit::device();
    EXPECT_STREQ(d.name, "WAV file writer");
    ASSERT_EQ(d.card_type, 1);
    EXPECT_NE(std::string(d.card_names[d.card_type - 1]).find("44100 Hz 16-bit stereo"), std::string::npos);
    EXPECT_EQ(d.port, 0u);
    kit::close();
    kit::use_wav_output(nullptr);
}

TEST_F(playback, HandlesAndModulesAreChecked) {
    kit::use_wav_output(dir.at("x.wav").c_str());
    kit::set_defaults();
    kit::detect();
    kit::init();
    write_file(dir.at("s.xm"), xm::write(song(1, {0}, {})));
    kit::module* m = nullptr;
    ASSERT_EQ(kit::load_module(dir.at("s.xm").c_str(), 1, &m), kit::ok);
    kit::play_status s{};
    EXPECT_EQ(kit::get_status(1, &s), kit::err_bad_handle);     // nothing plays yet
    const kit::play_handle h = kit::play(m, 0);
    EXPECT_EQ(kit::get_status(h + 1, &s), kit::err_bad_handle);
    EXPECT_EQ(kit::set_sync_callback(h + 1, nullptr), kit::err_bad_handle);
    EXPECT_EQ(kit::get_status(h, &s), kit::ok);
    kit::stop(m);
    EXPECT_EQ(kit::get_status(h, &s), kit::err_bad_handle);
    EXPECT_EQ(kit::free_module(m), kit::ok);
    EXPECT_EQ(kit::free_module(m), kit::err_bad_module_handle);
    EXPECT_EQ(kit::free_module(nullptr), kit::err_bad_module_handle);
    EXPECT_EQ(kit::start_timer(0, nullptr), kit::err_bad_period);
    kit::close();
    kit::use_wav_output(nullptr);
}

// A timer whose rate is known (the web page's) is not measured: the answer given stands,
// through set_defaults, until reset; the virtual clock keeps any rate whatever is assumed.
TEST(KitRefresh, AssumedTimerRateStandsInsteadOfTheMeasurement) {
    struct row {
        int kept;
        bool wav;
        bool sync;
    };
    for (const row r : {row{1, false, true}, row{0, false, false}, row{0, true, true}}) {
        SCOPED_TRACE(testing::Message() << "assumed " << r.kept << (r.wav ? ", WAV file" : ""));
        kit::reset();
        kit::assume_timer_rate(r.kept);
        if (r.wav) kit::use_wav_output("/dev/null");
        kit::set_defaults();
        kit::detect();
        int32_t period = 0;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(kit::measure_refresh(&period), kit::ok);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100)) << "not measured";
        EXPECT_EQ(period, 70000);
        EXPECT_EQ(kit::screen_sync(), r.sync);
    }
    // reset forgets it: the rate is measured again (ten ticks of a 70 Hz timer).
    kit::reset();
    kit::set_defaults();
    int32_t period = 0;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(kit::measure_refresh(&period), kit::ok);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(130));
    kit::reset();
}

// Playing ahead on the No Sound device, whose timer otherwise moves the song: while the kit
// fast-forwards only the polls move it, one period each, exactly as the WAV-file device's
// virtual clock does (status and syncs poll for poll); afterwards the timer moves it again.
std::vector<sync_call> ahead_syncs;
int ahead_polls = 0;
void note_ahead_sync(uint32_t value, uint32_t position, uint32_t row) {
    ahead_syncs.push_back({value, position, row, ahead_polls});
}

TEST_F(playback, FastForwardMovesTheSongOnlyAtPollsAsTheVirtualClockDoes) {
    const xm::module m = song(2, {0, 1, 0}, {{0, 2, 0, 0x20, 0x42, 0}, {1, 5, 1, 0x20, 0x42, 0}});
    const int polls = poll_hearing(2, 3) + 1;
    const run_result wav = run_wav(dir, m, polls + 3);

    headless::reset();
    write_file(dir.at("ahead.xm"), xm::write(m));
    kit::set_defaults();
    kit::detect();
    ASSERT_EQ(kit::detected_device(), kit::device_none);   // headless: no live output
    int32_t period = 0;
    ASSERT_EQ(kit::measure_refresh(&period), kit::ok);
    kit::init();
    ASSERT_EQ(kit::device().name, std::string("No Sound"));
    kit::module* mod = nullptr;
    ASSERT_EQ(kit::load_module(dir.at("ahead.xm").c_str(), 1, &mod), kit::ok);
    kit::fast_forward(true);
    ASSERT_EQ(kit::start_timer(period, nullptr), kit::ok);
    const kit::play_handle handle = kit::play(mod, 0);
    ASSERT_EQ(kit::set_sync_callback(handle, note_ahead_sync), kit::ok);
    ahead_syncs.clear();
    ahead_polls = 0;
    for (int k = 0; k < polls; ++k) {
        // The timer runs on (the headless one when stepped) and moves nothing.
        headless::timer_tick();
        headless::timer_tick();
        kit::play_status st{};
        ASSERT_EQ(kit::get_status(handle, &st), kit::ok);
        ++ahead_polls;
        ASSERT_EQ(st.position, wav.status[k].position) << "poll " << k;
        ASSERT_EQ(st.row, wav.status[k].row) << "poll " << k;
        ASSERT_EQ(st.sync, wav.status[k].sync) << "poll " << k;
    }
    std::vector<sync_call> want;
    for (const sync_call& c : wav.syncs)
        if (c.poll < polls) want.push_back(c);
    EXPECT_EQ(ahead_syncs, want);

    // Played ahead no more: a poll moves nothing, a timer tick one period.
    kit::fast_forward(false);
    kit::play_status st{};
    ASSERT_EQ(kit::get_status(handle, &st), kit::ok);
    EXPECT_EQ(st.row, wav.status[polls - 1].row);
    for (int k = 0; k < 3; ++k) {
        headless::timer_tick();
        ASSERT_EQ(kit::get_status(handle, &st), kit::ok);
        EXPECT_EQ(st.position, wav.status[polls + k].position) << "tick " << k;
        EXPECT_EQ(st.row, wav.status[polls + k].row) << "tick " << k;
    }
    kit::stop(mod);
    EXPECT_EQ(kit::free_module(mod), kit::ok);
    kit::close();
}

}  // namespace
