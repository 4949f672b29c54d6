// Finding W commands in XM files: where they are, and safety on broken files.
#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "kit/sync_scan.h"
#include "test_song.h"

namespace {

using kit_test::planted;

std::vector<uint8_t> sample_file() {
    // W in packed cells (with and without a volume column), a W with parameter 0, a plain
    // (all five fields) cell holding W, and other effects that must not be taken for W.
    xm::module m = kit_test::song(3, {0, 1, 2}, {
        {0, 2, 0, 0x20, 0x42, 0x40},
        {0, 63, 1, 0x20, 0xFF, 0},
        {1, 0, 1, 0x20, 0x00, 0},
        {1, 5, 0, 0x00, 0x20, 0},     // arpeggio with parameter 0x20
        {1, 6, 1, 0x21, 0x20, 0},     // X (extra fine porta), next effect number up
        {2, 10, 0, 0x1F, 0x42, 0},
    });
    // A full cell (note, instrument, volume, effect, parameter) is stored unpacked.
    m.patterns[2].cells[20 * 2 + 1] = {50, 1, 0x30, 0x20, 0x07};
    return xm::write(m);
}

// The W commands of sample_file, in file order.
const std::vector<kit::sync_event> sample_syncs = {
    {0, 2, 0, 0x42}, {0, 63, 1, 0xFF}, {1, 0, 1, 0x00}, {2, 20, 1, 0x07},
};

// Where each pattern of an XM 1.04 file lies: its header, its cells, and the byte after
// them (read from the header sizes and the patterns' data sizes).
struct pattern_span {
    size_t header, cells, end;
};

std::vector<pattern_span> pattern_spans(const std::vector<uint8_t>& f) {
    auto u16 = [&](size_t at) { return static_cast<size_t>(f[at] | (f[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    std::vector<pattern_span> spans;
    size_t at = 60 + u32(60);
    for (size_t k = 0; k < u16(70); ++k) {
        const size_t cells = at + u32(at);
        spans.push_back({at, cells, cells + u16(at + 7)});
        at = spans.back().end;
    }
    return spans;
}

// The first commands of sample_file: those of the patterns that end at or before byte n.
size_t syncs_in_patterns_before(const std::vector<pattern_span>& spans, size_t n) {
    size_t count = 0;
    for (const kit::sync_event& e : sample_syncs)
        if (spans[e.pattern].end <= n) ++count;
    return count;
}

std::vector<kit::sync_event> first_syncs(size_t count) {
    return std::vector<kit::sync_event>(sample_syncs.begin(), sample_syncs.begin() + static_cast<std::ptrdiff_t>(count));
}

TEST(SyncScan, FindsEveryWCommandWithPatternRowChannelAndValue) {
    const std::vector<uint8_t> file = sample_file();
    EXPECT_EQ(kit::scan_syncs(file.data(), file.size()), sample_syncs);
}

TEST(SyncScan, PatternsWithOtherRowCounts) {
    xm::module m = kit_test::song(2, {0, 1}, {});
    m.patterns[0].rows = 5;
    m.patterns[0].cells.assign(10, {});
    m.patterns[0].cells[4 * 2 + 1] = {0, 0, 0, 0x20, 9};
    m.patterns[1].cells[1 * 2 + 0] = {0, 0, 0, 0x20, 8};
    const std::vector<uint8_t> file = xm::write(m);
    const std::vector<kit::sync_event> expected = {{0, 4, 1, 9}, {1, 1, 0, 8}};
    EXPECT_EQ(kit::scan_syncs(file.data(), file.size()), expected);
}

TEST(SyncScan, NotAnXmFileGivesNothing) {
    std::vector<uint8_t> mod(2000, 0x20);
    EXPECT_TRUE(kit::scan_syncs(mod.data(), mod.size()).empty());
    EXPECT_TRUE(kit::scan_syncs(nullptr, 0).empty());
    const char text[] = "Extended Module: ";
    EXPECT_TRUE(kit::scan_syncs(reinterpret_cast<const uint8_t*>(text), 17).empty());
}

// Every cut of the file, each read from its own exact-size copy so that a read past the
// end is caught. A cut before a pattern's cells finds the commands of the patterns before
// it, exactly. A cut inside its cells finds those, then the pattern's own commands whose
// cells begin before the cut (bytes past the end read as zeros, so the last one reads
// parameter 0 if its parameter byte was cut off); one found never goes missing at a
// later cut. Past the last pattern's cells every command is found.
TEST(SyncScan, TruncatedFilesFindTheCommandsBeforeTheCut) {
    const std::vector<uint8_t> file = sample_file();
    const std::vector<pattern_span> spans = pattern_spans(file);
    ASSERT_EQ(spans.size(), 3u);
    size_t found_before = 0;
    for (size_t n = 0; n < file.size(); ++n) {
        SCOPED_TRACE(::testing::Message() << "cut at " << n);
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        const auto found = kit::scan_syncs(cut.data(), cut.size());
        const size_t complete = syncs_in_patterns_before(spans, n);
        const auto in_cells = std::find_if(spans.begin(), spans.end(),
                                           [&](const pattern_span& p) { return p.cells <= n && n < p.end; });
        if (in_cells == spans.end()) {
            ASSERT_EQ(found, first_syncs(complete));
        } else {
            ASSERT_GE(found.size(), complete);
            ASSERT_LE(found.size(), syncs_in_patterns_before(spans, in_cells->end));
            for (size_t i = 0; i + 1 < found.size(); ++i) ASSERT_EQ(found[i], sample_syncs[i]) << "command " << i;
            if (found.size() > complete) {
                kit::sync_event unread = sample_syncs[found.size() - 1];
                unread.value = 0;
                const kit::sync_event& last = found.back();
                ASSERT_TRUE(last == sample_syncs[found.size() - 1] || last == unread) << "last command found";
            }
        }
        ASSERT_GE(found.size(), found_before);
        found_before = found.size();
    }
    EXPECT_EQ(kit::scan_syncs(file.data(), spans.back().end).size(), sample_syncs.size());
}

// Random damage after the signature: bytes changed at random places, cuts, and random
// bytes throughout, starting at the signature's end or past one of the patterns. Nothing
// may be read outside the buffer (the sanitizers watch). What is found comes in file
// order, within the pattern and channel counts of the damaged header; the patterns that
// end before the first damaged byte give exactly their own commands first; and when all
// of them do, nothing else is found.
TEST(SyncScan, DamagedFilesAreSafeAndKeepTheCommandsBeforeTheDamage) {
    const std::vector<uint8_t> file = sample_file();
    const std::vector<pattern_span> spans = pattern_spans(file);
    const size_t starts[] = {17, spans[0].end, spans[1].end, spans[2].end};
    std::mt19937 random(1234);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const size_t from = starts[round % 4];
        std::vector<uint8_t> bad = file;
        const int changes = 1 + static_cast<int>(random() % 20);
        for (int i = 0; i < changes; ++i) bad[from + random() % (bad.size() - from)] = static_cast<uint8_t>(random());
        if (round % 3 == 0) bad.resize(from + random() % (bad.size() - from));
        if (round % 5 == 0)
            for (size_t i = from; i < bad.size(); ++i) bad[i] = static_cast<uint8_t>(random());
        size_t first_damaged = 0;
        while (first_damaged < bad.size() && bad[first_damaged] == file[first_damaged]) ++first_damaged;

        std::vector<uint8_t> exact(bad);
        const auto found = kit::scan_syncs(exact.data(), exact.size());

        if (bad.size() < 80) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        const int channels = bad[68] | (bad[69] << 8), patterns = bad[70] | (bad[71] << 8);
        for (size_t i = 0; i < found.size(); ++i) {
            const kit::sync_event& e = found[i];
            EXPECT_LT(e.pattern, patterns) << "command " << i;
            EXPECT_LT(e.channel, channels) << "command " << i;
            EXPECT_LT(e.row, 256) << "command " << i;
            if (i > 0) {
                const kit::sync_event& p = found[i - 1];
                EXPECT_LT(std::tie(p.pattern, p.row, p.channel), std::tie(e.pattern, e.row, e.channel))
                    << "command " << i << " out of file order";
            }
        }
        const size_t intact = syncs_in_patterns_before(spans, first_damaged);
        ASSERT_GE(found.size(), intact);
        EXPECT_EQ(std::vector<kit::sync_event>(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(intact)),
                  first_syncs(intact));
        if (first_damaged >= spans.back().end) {
            EXPECT_EQ(found, sample_syncs);
        }
    }
}

// XM 1.03 files keep the instrument headers before the patterns.
TEST(SyncScan, OldLayoutWithInstrumentsFirst) {
    xm::module m = kit_test::song(1, {0}, {{0, 7, 1, 0x20, 0x33, 0}});
    const std::vector<uint8_t> v104 = xm::write(m);
    // Rebuild as 1.03: header, then the instrument headers, then the patterns, then the
    // sample data. The test song's one instrument has one sample.
    const uint32_t header_size = v104[60] | (v104[61] << 8);
    const size_t patterns_at = 60 + header_size;
    size_t p = patterns_at;
    const uint32_t pattern_length = v104[p] | (v104[p + 1] << 8);
    const uint32_t data_size = v104[p + 7] | (v104[p + 8] << 8);
    const size_t instrument_at = p + pattern_length + data_size;
    const uint32_t instrument_size = v104[instrument_at] | (v104[instrument_at + 1] << 8);
    const size_t sample_data_at = instrument_at + instrument_size + 40;

    std::vector<uint8_t> v103(v104.begin(), v104.begin() + static_cast<std::ptrdiff_t>(patterns_at));
    v103[58] = 0x03;
    v103.insert(v103.end(), v104.begin() + static_cast<std::ptrdiff_t>(instrument_at),
                v104.begin() + static_cast<std::ptrdiff_t>(sample_data_at));
    v103.insert(v103.end(), v104.begin() + static_cast<std::ptrdiff_t>(patterns_at),
                v104.begin() + static_cast<std::ptrdiff_t>(instrument_at));
    v103.insert(v103.end(), v104.begin() + static_cast<std::ptrdiff_t>(sample_data_at), v104.end());

    const std::vector<kit::sync_event> expected = {{0, 7, 1, 0x33}};
    EXPECT_EQ(kit::scan_syncs(v103.data(), v103.size()), expected);
}

}  // namespace
