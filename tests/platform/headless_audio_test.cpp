// The headless audio back-end: a stepped output only, what each step pulls from the
// callback and in what blocks, the queued figures inside and between the calls, and what
// comes out of a step.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/audio.h"
#include "platform/headless.h"

namespace {

using platform::audio_clock;
using platform::audio_format;

constexpr audio_format stepped{44100, 2, audio_clock::stepped};

// The callback numbers the frames it gives out: frame k is (k, -k) (mod 2^16), so a step's
// output shows whether anything was lost, repeated or reordered.
struct pull_record {
    size_t frames;
    size_t queued_during;   // audio_queued_frames() seen inside the call
};
std::vector<pull_record> pulls;
int64_t next_frame = 0;

void numbered(int16_t* out, size_t frames) {
    pulls.push_back({frames, platform::audio_queued_frames()});
    for (size_t i = 0; i < frames; ++i, ++next_frame) {
        out[2 * i] = static_cast<int16_t>(next_frame);
        out[2 * i + 1] = static_cast<int16_t>(-next_frame);
    }
}

class HeadlessAudio : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        pulls.clear();
        next_frame = 0;
    }
    void TearDown() override { headless::reset(); }
};

TEST_F(HeadlessAudio, OnlyAStepOpensAndNothingIsPulledUntilAStep) {
    const audio_format live{44100, 2, audio_clock::real_time};
    EXPECT_FALSE(platform::audio_probe(live));
    EXPECT_FALSE(platform::audio_open(live, numbered));
    EXPECT_TRUE(platform::audio_probe(stepped));
    EXPECT_FALSE(platform::audio_open(stepped, nullptr));
    EXPECT_FALSE(platform::audio_probe({0, 2, audio_clock::stepped}));
    EXPECT_EQ(headless::audio_open_format(), nullptr);
    int16_t out[8] = {};
    EXPECT_EQ(platform::audio_step(out, 4), 0u) << "a step with nothing open plays nothing";

    ASSERT_TRUE(platform::audio_open({22050, 1, audio_clock::stepped}, numbered));
    ASSERT_NE(headless::audio_open_format(), nullptr);
    EXPECT_EQ(headless::audio_open_format()->rate, 22050);
    EXPECT_EQ(headless::audio_open_format()->channels, 1);
    EXPECT_STREQ(platform::audio_driver(), "headless");
    EXPECT_TRUE(pulls.empty()) << "opening pulls nothing";
    EXPECT_EQ(platform::audio_queued_frames(), 0u);

    platform::audio_close();
    EXPECT_EQ(headless::audio_open_format(), nullptr);
    EXPECT_STREQ(platform::audio_driver(), "");
    EXPECT_EQ(platform::audio_step(out, 4), 0u);
    EXPECT_TRUE(pulls.empty());
}

// Steps of uneven sizes (a 70 Hz period, one frame, none, more than a block, ...) against
// pulls by default (exactly what each step needs) and in fixed blocks.
TEST_F(HeadlessAudio, StepsPullInBlocksAndKeepTheRestQueued) {
    const size_t steps[] = {630, 630, 1, 0, 2500, 629, 1024, 3};
    for (size_t block : {size_t{0}, size_t{1024}, size_t{630}, size_t{1}, size_t{5000}}) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        headless::reset();
        pulls.clear();
        next_frame = 0;
        headless::set_audio_block(block);
        ASSERT_TRUE(platform::audio_open(stepped, numbered));
        int64_t played = 0;
        for (size_t frames : steps) {
            SCOPED_TRACE(testing::Message() << "step of " << frames);
            const size_t pulls_before = pulls.size();
            const int64_t pulled_before = next_frame;
            std::vector<int16_t> out(frames * 2 + 2, 0x5A5A);
            ASSERT_EQ(platform::audio_step(out.data(), frames), frames);
            // What comes out continues the callback's numbering, and no more is written.
            for (size_t i = 0; i < frames; ++i) {
                ASSERT_EQ(out[2 * i], static_cast<int16_t>(played + static_cast<int64_t>(i))) << "frame " << i;
                ASSERT_EQ(out[2 * i + 1], static_cast<int16_t>(-(played + static_cast<int64_t>(i))));
            }
            EXPECT_EQ(out[frames * 2], 0x5A5A);
            played += static_cast<int64_t>(frames);
            // Pulls only when the queue cannot cover the step, in blocks, or exactly the step.
            const int64_t queued_before = pulled_before - (played - static_cast<int64_t>(frames));
            int64_t queued_in_call = queued_before;
            for (size_t k = pulls_before; k < pulls.size(); ++k) {
                EXPECT_EQ(pulls[k].frames, block == 0 ? frames : block);
                EXPECT_EQ(static_cast<int64_t>(pulls[k].queued_during), queued_in_call);
                queued_in_call += static_cast<int64_t>(pulls[k].frames);
            }
            if (queued_before >= static_cast<int64_t>(frames)) {
                EXPECT_EQ(pulls.size(), pulls_before);
            }
            const int64_t queued = next_frame - played;
            EXPECT_EQ(static_cast<int64_t>(platform::audio_queued_frames()), queued);
            EXPECT_GE(queued, 0);
            EXPECT_LT(queued, static_cast<int64_t>(block == 0 ? 1 : block));
        }
        const int64_t without_empty = static_cast<int64_t>(std::size(steps)) - 1;
        if (block == 0) {
            EXPECT_EQ(static_cast<int64_t>(pulls.size()), without_empty) << "one pull per step";
        }
        platform::audio_close();
        EXPECT_EQ(platform::audio_queued_frames(), 0u) << "closing drops what was queued";
    }
}

}  // namespace
