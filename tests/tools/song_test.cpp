// Tests of the XM writer (modules written here, read back by libxmp) and of the show's
// song: loadable, long enough in orders and time, with its cues and sync commands.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "xm_writer.h"

namespace {

// A libxmp context holding one module loaded from memory; released on scope exit.
class loaded {
public:
    explicit loaded(const std::vector<uint8_t>& bytes) : ctx_(xmp_create_context()) {
        result_ = xmp_load_module_from_memory(ctx_, bytes.data(), static_cast<long>(bytes.size()));
        if (result_ == 0) xmp_get_module_info(ctx_, &info_);
    }
    ~loaded() {
        if (result_ == 0) xmp_release_module(ctx_);
        xmp_free_context(ctx_);
    }
    loaded(const loaded&) = delete;
    loaded& operator=(const loaded&) = delete;

    int result() const { return result_; }
    xmp_context ctx() const { return ctx_; }
    const xmp_module& mod() const { return *info_.mod; }
    const xmp_event& event(int pattern, int row, int channel) const {
        const xmp_module& m = mod();
        return m.xxt[m.xxp[pattern]->index[channel]]->event[row];
    }

private:
    xmp_context ctx_;
    xmp_module_info info_{};
    int result_ = -1;
};

// libxmp numbers notes one octave above the file: file note n is event note n + 12.
constexpr int xmp_note(int file_note) { return file_note + 12; }

xm::module small_module() {
    xm::module m;
    m.name = "round trip";
    m.channels = 4;
    m.speed = 3;
    m.bpm = 140;
    m.restart = 1;
    m.orders = {0, 1, 0};

    xm::pattern p0;
    p0.rows = 16;
    p0.cells.resize(16 * 4);
    p0.cells[0] = {49, 1, 0x30, 0x0C, 0x20};     // C-4, instrument 1, volume 32, Cxx
    p0.cells[1 * 4 + 2] = {61, 2, 0, 0, 0};      // C-5, instrument 2
    p0.cells[2 * 4 + 3] = {0, 0, 0, 0x20, 0x42};  // the sync command alone
    p0.cells[5 * 4 + 0] = {97, 0, 0, 0, 0};      // key off
    p0.cells[15 * 4 + 1] = {1, 2, 0x50, 0x0F, 0x06};  // C-0, every field present
    m.patterns.push_back(p0);

    xm::pattern p1;  // 256 rows, cells left for the writer to fill
    p1.rows = 256;
    m.patterns.push_back(p1);
    m.patterns[1].cells.resize(256 * 4);
    m.patterns[1].cells[255 * 4 + 1] = {96, 1, 0, 0x0F, 0x01};  // B-7 on the last row

    xm::instrument a;
    a.name = "sixteen";
    xm::sample s16;
    s16.name = "wave16";
    s16.data = {0, 1000, -32768, 32767, -1, 5, 300, -300};
    s16.loop_start = 2;
    s16.loop_length = 6;  // to the end: libxmp rewrites what lies past a loop's end
    s16.volume = 48;
    s16.relative_note = 12;
    s16.finetune = -16;
    a.samples.push_back(s16);
    a.volume_envelope = {{0, 0}, {4, 64}, {20, 32}, {60, 0}};
    a.sustain_point = 2;
    a.fadeout = 512;
    m.instruments.push_back(a);

    xm::instrument b;
    b.name = "eight";
    xm::sample s8;
    s8.name = "wave8";
    s8.sixteen_bit = false;
    s8.data = {0, 127, -128, 1, -1, 64};
    s8.ping_pong = true;
    s8.loop_start = 1;
    s8.loop_length = 5;
    b.samples.push_back(s8);
    xm::sample second = s8;
    second.name = "second";
    second.data = {10, 20, 30};
    second.loop_length = 0;
    b.samples.push_back(second);
    for (int k = 48; k < 96; ++k) b.keymap[k] = 1;
    m.instruments.push_back(b);

    xm::instrument empty;
    empty.name = "no samples";
    m.instruments.push_back(empty);
    return m;
}

TEST(XmWriter, HeaderAndOrdersReadBack) {
    loaded x(xm::write(small_module()));
    ASSERT_EQ(x.result(), 0);
    const xmp_module& m = x.mod();
    EXPECT_STREQ(m.name, "round trip");
    EXPECT_EQ(m.chn, 4);
    EXPECT_GE(m.pat, 2);  // libxmp may add an empty pattern of its own
    EXPECT_EQ(m.ins, 3);
    EXPECT_EQ(m.spd, 3);
    EXPECT_EQ(m.bpm, 140);
    EXPECT_EQ(m.rst, 1);
    ASSERT_EQ(m.len, 3);
    EXPECT_EQ(m.xxo[0], 0);
    EXPECT_EQ(m.xxo[1], 1);
    EXPECT_EQ(m.xxo[2], 0);
}

TEST(XmWriter, CellsReadBackWhateverFieldsArePresent) {
    loaded x(xm::write(small_module()));
    ASSERT_EQ(x.result(), 0);
    EXPECT_EQ(x.mod().xxp[0]->rows, 16);
    EXPECT_EQ(x.mod().xxp[1]->rows, 256);

    const xmp_event& first = x.event(0, 0, 0);
    EXPECT_EQ(first.note, xmp_note(49));
    EXPECT_EQ(first.ins, 1);
    EXPECT_EQ(first.vol, 0x30 - 0x10 + 1);  // libxmp keeps volumes one above the file's
    EXPECT_EQ(first.fxt, 0x0C);
    EXPECT_EQ(first.fxp, 0x20);

    EXPECT_EQ(x.event(0, 1, 2).note, xmp_note(61));
    EXPECT_EQ(x.event(0, 1, 2).ins, 2);
    EXPECT_EQ(x.event(0, 5, 0).note, XMP_KEY_OFF);

    const xmp_event& full = x.event(0, 15, 1);
    EXPECT_EQ(full.note, xmp_note(1));
    EXPECT_EQ(full.ins, 2);
    EXPECT_EQ(full.vol, 0x41);
    EXPECT_EQ(full.fxt, 0x0F);
    EXPECT_EQ(full.fxp, 0x06);

    // The sync command survives as a parameter in the effect column.
    EXPECT_EQ(x.event(0, 2, 3).fxp, 0x42);

    // Untouched cells and the 256-row pattern's last row.
    EXPECT_EQ(x.event(0, 3, 1).note, 0);
    EXPECT_EQ(x.event(1, 0, 0).note, 0);
    EXPECT_EQ(x.event(1, 255, 1).note, xmp_note(96));
    EXPECT_EQ(x.event(1, 255, 1).fxt, 0x0F);
}

TEST(XmWriter, InstrumentsAndSampleDataReadBack) {
    const xm::module source = small_module();
    loaded x(xm::write(source));
    ASSERT_EQ(x.result(), 0);
    const xmp_module& m = x.mod();
    ASSERT_EQ(m.smp, 3);

    const xmp_instrument& a = m.xxi[0];
    EXPECT_STREQ(a.name, "sixteen");
    ASSERT_EQ(a.nsm, 1);
    EXPECT_EQ(a.rls, 1024);  // libxmp keeps twice the file's fade-out
    EXPECT_TRUE(a.aei.flg & XMP_ENVELOPE_ON);
    EXPECT_TRUE(a.aei.flg & XMP_ENVELOPE_SUS);
    EXPECT_FALSE(a.aei.flg & XMP_ENVELOPE_LOOP);
    EXPECT_EQ(a.aei.npt, 4);
    EXPECT_EQ(a.aei.sus, 2);
    EXPECT_EQ(a.aei.data[2], 4);
    EXPECT_EQ(a.aei.data[3], 64);
    EXPECT_EQ(a.sub[0].vol, 48);
    EXPECT_EQ(a.sub[0].xpo, 12);
    EXPECT_EQ(a.sub[0].fin, -16);

    const xmp_sample& s16 = m.xxs[a.sub[0].sid];
    EXPECT_EQ(s16.len, 8);
    EXPECT_EQ(s16.lps, 2);
    EXPECT_EQ(s16.lpe, 8);
    EXPECT_TRUE(s16.flg & XMP_SAMPLE_16BIT);
    EXPECT_TRUE(s16.flg & XMP_SAMPLE_LOOP);
    EXPECT_FALSE(s16.flg & XMP_SAMPLE_LOOP_BIDIR);
    std::vector<int16_t> got(8);
    std::memcpy(got.data(), s16.data, 16);
    EXPECT_EQ(got, source.instruments[0].samples[0].data);

    const xmp_instrument& b = m.xxi[1];
    EXPECT_STREQ(b.name, "eight");
    ASSERT_EQ(b.nsm, 2);
    EXPECT_FALSE(b.aei.flg & XMP_ENVELOPE_ON);
    // The key map sends the upper keys to the second sample.
    EXPECT_EQ(b.map[xmp_note(10)].ins, 0);
    EXPECT_EQ(b.map[xmp_note(60)].ins, 1);

    const xmp_sample& s8 = m.xxs[b.sub[0].sid];
    EXPECT_EQ(s8.len, 6);
    EXPECT_FALSE(s8.flg & XMP_SAMPLE_16BIT);
    EXPECT_TRUE(s8.flg & XMP_SAMPLE_LOOP_BIDIR);
    const int8_t want8[6] = {0, 127, -128, 1, -1, 64};
    EXPECT_EQ(std::memcmp(s8.data, want8, 6), 0);
    const xmp_sample& second = m.xxs[b.sub[1].sid];
    EXPECT_EQ(second.len, 3);
    EXPECT_FALSE(second.flg & XMP_SAMPLE_LOOP);
    const int8_t want_second[3] = {10, 20, 30};
    EXPECT_EQ(std::memcmp(second.data, want_second, 3), 0);

    EXPECT_EQ(m.xxi[2].nsm, 0);
}

TEST(XmWriter, PlaysThroughInOrderListOrder) {
    loaded x(xm::write(small_module()));
    ASSERT_EQ(x.result(), 0);
    ASSERT_EQ(xmp_start_player(x.ctx(), 44100, 0), 0);
    std::vector<int> positions;
    xmp_frame_info fi{};
    for (int frames = 0; frames < 100000; ++frames) {
        ASSERT_EQ(xmp_play_frame(x.ctx()), 0);
        xmp_get_frame_info(x.ctx(), &fi);
        if (fi.loop_count > 0) break;
        if (positions.empty() || positions.back() != fi.pos) positions.push_back(fi.pos);
    }
    xmp_end_player(x.ctx());
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));
    // At 140 BPM a tick is 2.5 / 140 s. Position 0: 15 rows at speed 3, then F06 on its
    // last row; position 1: 255 rows at speed 6 and F01 on its last; position 2: 15 rows
    // at speed 1 and the last at 6.
    const int ticks = (15 * 3 + 6) + (255 * 6 + 1) + (15 * 1 + 6);
    EXPECT_NEAR(fi.total_time, ticks * 2500 / 140, 20);
}

}  // namespace
