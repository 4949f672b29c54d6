// Finding W commands in XM files: where they are, and safety on broken files.
#include <cstring>
#include <random>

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

TEST(SyncScan, FindsEveryWCommandWithPatternRowChannelAndValue) {
    const std::vector<uint8_t> file = sample_file();
    const std::vector<kit::sync_event> expected = {
        {0, 2, 0, 0x42}, {0, 63, 1, 0xFF}, {1, 0, 1, 0x00}, {2, 20, 1, 0x07},
    };
    EXPECT_EQ(kit::scan_syncs(file.data(), file.size()), expected);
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
// end is caught; a cut keeps only commands whose pattern data is complete.
TEST(SyncScan, TruncatedFilesNeverReadPastTheEnd) {
    const std::vector<uint8_t> file = sample_file();
    const size_t whole = kit::scan_syncs(file.data(), file.size()).size();
    for (size_t n = 0; n < file.size(); ++n) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        const auto found = kit::scan_syncs(cut.data(), cut.size());
        ASSERT_LE(found.size(), whole) << "cut at " << n;
    }
}

// Random damage after the signature: bytes changed at random places, and random bytes
// throughout. Nothing may be read outside the buffer (the sanitizers watch).
TEST(SyncScan, DamagedFilesAreSafe) {
    const std::vector<uint8_t> file = sample_file();
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bad = file;
        const int changes = 1 + static_cast<int>(random() % 20);
        for (int i = 0; i < changes; ++i) bad[17 + random() % (bad.size() - 17)] = static_cast<uint8_t>(random());
        if (round % 3 == 0) bad.resize(17 + random() % (bad.size() - 17));
        if (round % 5 == 0)
            for (size_t i = 17; i < bad.size(); ++i) bad[i] = static_cast<uint8_t>(random());
        std::vector<uint8_t> exact(bad);
        (void)kit::scan_syncs(exact.data(), exact.size());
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
