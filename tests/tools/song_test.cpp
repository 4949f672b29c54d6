// Tests of the XM writer (modules written here, read back by libxmp) and of the show's
// song: loadable, long enough in orders and time, with its cues and sync commands.
#include <gtest/gtest.h>
#include <xmp.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "song.h"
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

// --- The show's song ---

const std::vector<uint8_t>& song_bytes() {
    static const std::vector<uint8_t> bytes = make_song();
    return bytes;
}

// What playing the song once through with libxmp shows: the order positions in the order
// they are reached, how many ticks each (position, row) lasts, and the whole time.
struct playthrough {
    std::vector<int> positions;
    std::map<std::pair<int, int>, int> ticks;  // (position, row) -> ticks
    std::vector<int> tick_us;                   // duration of every tick in microseconds
    int total_ms = 0;
    double peak = 0, rms = 0;
    long clipped = 0;
};

const playthrough& song_play() {
    static const playthrough result = [] {
        playthrough p;
        loaded x(song_bytes());
        if (x.result() != 0 || xmp_start_player(x.ctx(), 44100, 0) != 0) return p;
        double sum = 0;
        long samples = 0;
        xmp_frame_info fi{};
        for (int frame = 0; frame < 70 * 600; ++frame) {
            if (xmp_play_frame(x.ctx()) != 0) break;
            xmp_get_frame_info(x.ctx(), &fi);
            if (fi.loop_count > 0) break;
            if (p.positions.empty() || p.positions.back() != fi.pos) p.positions.push_back(fi.pos);
            ++p.ticks[{fi.pos, fi.row}];
            p.tick_us.push_back(fi.frame_time);
            const int16_t* pcm = static_cast<const int16_t*>(fi.buffer);
            for (int i = 0; i < fi.buffer_size / 2; ++i) {
                const double v = pcm[i] / 32768.0;
                p.peak = std::max(p.peak, std::fabs(v));
                if (pcm[i] >= 32767 || pcm[i] <= -32768) ++p.clipped;
                sum += v * v;
                ++samples;
            }
            p.total_ms = fi.total_time;
        }
        xmp_end_player(x.ctx());
        p.rms = samples ? std::sqrt(sum / static_cast<double>(samples)) : 0;
        return p;
    }();
    return result;
}

TEST(Song, MakesTheSameBytesEveryTime) {
    const std::vector<uint8_t> again = make_song();
    EXPECT_EQ(again, song_bytes());
}

TEST(Song, LoadsWithTheShowsOrdersAndCue) {
    loaded x(song_bytes());
    ASSERT_EQ(x.result(), 0);
    const xmp_module& m = x.mod();
    // The show ends when position 24 is reached; it must exist and have music after it.
    ASSERT_GE(m.len, 25);
    // The pictures start at row 32 of position 0.
    EXPECT_GE(m.xxp[m.xxo[0]]->rows, 33);
    // The lights scene waits on rows 0, 64, 128 and 192 of positions 10 to 13.
    for (int pos = 10; pos <= 13; ++pos) EXPECT_EQ(m.xxp[m.xxo[pos]]->rows, 256) << "position " << pos;
}

TEST(Song, PlaysEveryPositionInOrderUpToTheEnd) {
    const playthrough& p = song_play();
    std::vector<int> expected;
    for (int pos = 0; pos < 25; ++pos) expected.push_back(pos);
    EXPECT_EQ(p.positions, expected);
}

TEST(Song, LastsAboutThreeMinutes) {
    const playthrough& p = song_play();
    EXPECT_GE(p.total_ms, 150000);
    EXPECT_LE(p.total_ms, 240000);
    // The sum of the ticks played agrees with libxmp's own estimate.
    double us = 0;
    for (int t : p.tick_us) us += t;
    EXPECT_NEAR(us / 1000.0, p.total_ms, 100.0);
}

TEST(Song, IntroOnTheBlackScreenTakesSeconds) {
    const playthrough& p = song_play();
    double ticks = 0;
    for (int row = 0; row < 32; ++row) ticks += p.ticks.at({0, row});
    EXPECT_GE(ticks / 70.0, 4.0);  // a tick is 1/70 s
}

TEST(Song, LightRowsLastOneRefreshEach) {
    const playthrough& p = song_play();
    for (int t : p.tick_us) ASSERT_NEAR(t, 1000000 / 70, 2);  // one tick = one 70 Hz refresh
    for (int pos = 10; pos <= 13; ++pos)
        for (int row = 0; row < 256; row += 64) EXPECT_EQ(p.ticks.at({pos, row}), 1) << pos << ":" << row;
}

TEST(Song, SyncCommandsMarkTheBeats) {
    loaded x(song_bytes());
    ASSERT_EQ(x.result(), 0);
    const xmp_module& m = x.mod();
    // libxmp keeps the W command's parameter; the kit finds W in the file itself.
    std::vector<int> per_position(static_cast<size_t>(m.len));
    for (int pos = 0; pos < m.len; ++pos) {
        const int pat = m.xxo[pos];
        for (int row = 0; row < m.xxp[pat]->rows; ++row)
            for (int ch = 0; ch < m.chn; ++ch)
                if (x.event(pat, row, ch).fxp == 0x42) ++per_position[static_cast<size_t>(pos)];
    }
    for (int pos = 0; pos < m.len; ++pos) EXPECT_GT(per_position[static_cast<size_t>(pos)], 0) << "position " << pos;
    // A four-bar section holds one on each of its sixteen beats.
    EXPECT_EQ(per_position[1], 16);

    // And in the file they are W (effect 0x20) with 0x42.
    const std::vector<uint8_t>& b = song_bytes();
    bool found = false;
    for (size_t i = 0; i + 1 < b.size() && !found; ++i) found = b[i] == 0x20 && b[i + 1] == 0x42;
    EXPECT_TRUE(found);
}

TEST(Song, IsHeardWithoutClipping) {
    const playthrough& p = song_play();
    RecordProperty("peak", std::to_string(p.peak));
    RecordProperty("rms", std::to_string(p.rms));
    EXPECT_GT(p.rms, 0.03);
    EXPECT_LT(p.peak, 1.0);
    EXPECT_EQ(p.clipped, 0);
}

// openmpt123, an independent player, reads the same orders and length.
TEST(Song, AnotherPlayerAgreesOnOrdersAndLength) {
    if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) GTEST_SKIP() << "openmpt123 not installed";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("song_test_" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "hmm.xm";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(song_bytes().data()), static_cast<std::streamsize>(song_bytes().size()));
    }
    const std::string command = "openmpt123 --info '" + file.string() + "' 2>&1";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    std::filesystem::remove_all(dir);

    // Lines such as "Orders.....: 25" and "Duration...: 03:06.319".
    auto field = [&](const std::string& name) {
        const size_t at = text.find(name);
        if (at == std::string::npos) return std::string();
        const size_t colon = text.find(": ", at);
        return colon == std::string::npos ? std::string() : text.substr(colon + 2, text.find('\n', colon) - colon - 2);
    };
    const std::string orders = field("Orders."), duration = field("Duration.");
    int minutes = 0, secs = 0, millis = 0;
    ASSERT_FALSE(orders.empty()) << text;
    ASSERT_EQ(std::sscanf(duration.c_str(), "%d:%d.%d", &minutes, &secs, &millis), 3) << text;
    EXPECT_EQ(std::stoi(orders), 25);
    const double seconds = minutes * 60 + secs + millis / 1000.0;
    EXPECT_NEAR(seconds * 1000.0, song_play().total_ms, 500.0);
}

}  // namespace
