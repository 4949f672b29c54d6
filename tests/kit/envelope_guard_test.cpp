// Effect L (envelope position) in a song by FastTracker 2 on a channel that has played no
// instrument yet: the library would look up instrument -1, before its table. What the
// library sees of such cells while the song plays.
#include <vector>

#include <gtest/gtest.h>

#include "kit/player.h"
#include "test_song.h"

namespace {

constexpr uint8_t effect_l = 0x15;   // L, as the file and the library both number it
constexpr uint8_t volume_tone_portamento = 0xF1;
constexpr int no_instrument = 0xFF;   // the frame info's byte for -1

bool holds_instrument(const xmp_frame_info& fi, int channel) {
    return fi.channel_info[channel].instrument != no_instrument;
}

struct cell_at {
    int row, channel;
};

const xmp_event& event_at(const kit::module& m, cell_at c) {
    xmp_module_info info{};
    xmp_get_module_info(m.context, &info);
    const xmp_module* mod = info.mod;
    return mod->xxt[mod->xxp[0]->index[c.channel]]->event[c.row];
}

TEST(EnvelopeGuard, TheLibrarySeesLOnlyOnChannelsHoldingAnInstrument) {
    // Channel 0 starts with a note, its instrument and L in one cell; channel 1 starts with
    // L alone, gets its instrument at row 2, and has two more L cells after that (one with
    // an instrument under a tone portamento, which keeps the channel's old instrument).
    xm::module song = kit_test::song(1, {0}, {});
    std::vector<xm::cell>& cells = song.patterns[0].cells;
    auto at = [&](cell_at c) -> xm::cell& { return cells[static_cast<size_t>(c.row * 2 + c.channel)]; };
    at({0, 0}) = {49, 1, 0, effect_l, 3};
    at({0, 1}) = {0, 0, 0, effect_l, 5};
    at({2, 1}) = {61, 1, 0, 0, 0};
    at({4, 1}) = {0, 0, 0, effect_l, 7};
    at({6, 1}) = {61, 1, volume_tone_portamento, effect_l, 9};

    kit::module m;
    ASSERT_EQ(kit::load_module_bytes(xm::write(song), m), kit::ok);
    EXPECT_EQ(m.envelope.cells(), 3u);   // channel 0's L carries its own instrument
    ASSERT_EQ(kit::start_module(m), 0);

    struct seen {
        cell_at cell;
        uint8_t param;
    };
    const seen guarded[] = {{{0, 1}, 5}, {{4, 1}, 7}, {{6, 1}, 9}};
    xmp_frame_info fi{};
    bool channel_1_had_instrument = false;
    for (int ticks = 0; ticks < kit_test::speed * 8; ++ticks) {
        ASSERT_TRUE(kit::play_tick(m, fi));
        // What the tick read was what the channel's instrument allowed before it.
        for (const seen& s : guarded) {
            const xmp_event& e = event_at(m, s.cell);
            EXPECT_EQ(e.fxt, channel_1_had_instrument ? effect_l : 0) << "tick " << ticks << " row " << s.cell.row;
            EXPECT_EQ(e.fxp, channel_1_had_instrument ? s.param : 0);
        }
        EXPECT_EQ(event_at(m, {0, 0}).fxt, effect_l);
        EXPECT_EQ(holds_instrument(fi, 1), fi.row >= 2) << "tick " << ticks;
        channel_1_had_instrument = holds_instrument(fi, 1);
    }
    EXPECT_TRUE(channel_1_had_instrument);

    // Started again, the library takes the instruments away: the cells are hidden again.
    xmp_end_player(m.context);
    ASSERT_EQ(kit::start_module(m), 0);
    ASSERT_TRUE(kit::play_tick(m, fi));
    EXPECT_EQ(event_at(m, {4, 1}).fxt, 0);
    EXPECT_FALSE(holds_instrument(fi, 1));
    EXPECT_EQ(event_at(m, {0, 1}).fxt, 0);
}

}  // namespace
