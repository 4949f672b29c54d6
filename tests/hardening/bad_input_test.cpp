// The table of bad inputs: every data file of the show missing, empty, one byte long, cut
// short, too long, a directory, unreadable, binary garbage, a named pipe or a device, and odd songs. Each row runs the whole program on a damaged copy of a small data
// set and states how it must end: the show plays to its shutdown (banner, status 0), the
// program stops with `cannot open "NAME": REASON` and status 1 with the screen back in
// text mode, or the kit's error exit ("MIDAS Error: ...", status 255). No row may crash,
// hang or draw a sanitizer report.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "show_run.h"
#include "xm_writer.h"

namespace {

using hardening::run_options;
using hardening::run_result;
using hardening::show_folder;

const char banner[] = "kuvakalastamo\n";

enum class ends {
    show,   // plays to its shutdown: banner, status 0
    stop,   // `cannot open "FILE": REASON`, status 1, text mode
    kit,    // "MIDAS Error: MESSAGE", status 255
    refused,  // `cannot play the song "hmm.xm": REASON`, status 1, text mode
};

struct outcome {
    ends how;
    std::string text;   // the reason (stop) or the kit's message (kit)
};

outcome shows() { return {ends::show, ""}; }
outcome stops(int error) { return {ends::stop, std::strerror(error)}; }
outcome stops_because(const char* reason) { return {ends::stop, reason}; }
outcome kit_error(const char* message) { return {ends::kit, message}; }
outcome refused(const char* reason) { return {ends::refused, reason}; }

// `scene`: for a show that plays, the scene it must at least have reached: the one that
// reads the damaged file (1 for the files of start-up), or further.
void check_outcome(const run_result& r, const std::string& file, const outcome& want, int scene) {
    ASSERT_FALSE(r.hung) << r.describe();
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_FALSE(hardening::sanitizer_report(r.err)) << r.describe();
    switch (want.how) {
    case ends::show:
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_NE(r.out.find(banner), std::string::npos) << r.describe();
        EXPECT_EQ(r.err.find("cannot open"), std::string::npos) << r.describe();
        EXPECT_EQ(r.final_mode, 3) << r.describe();
        EXPECT_GE(r.last_scene, scene) << r.describe();
        break;
    case ends::stop:
        EXPECT_EQ(r.status, 1) << r.describe();
        EXPECT_NE(r.err.find("cannot open \"" + file + "\": " + want.text + "\n"), std::string::npos)
            << r.describe();
        EXPECT_EQ(r.out.find(banner), std::string::npos) << r.describe();
        EXPECT_EQ(r.final_mode, 3) << r.describe();
        break;
    case ends::refused:
        EXPECT_EQ(r.status, 1) << r.describe();
        EXPECT_NE(r.err.find("cannot play the song \"hmm.xm\": " + want.text), std::string::npos) << r.describe();
        EXPECT_EQ(r.out.find(banner), std::string::npos) << r.describe();
        EXPECT_EQ(r.final_mode, 3) << r.describe();
        break;
    case ends::kit:
        EXPECT_EQ(r.status, 255) << r.describe();
        EXPECT_NE(r.err.find("MIDAS Error: " + want.text + "\n"), std::string::npos) << r.describe();
        EXPECT_EQ(r.out.find(banner), std::string::npos) << r.describe();
        break;
    }
}

// ---- Part one: every data file, damaged in each of ten ways. ----

enum class damage { missing, empty, one_byte, truncated, too_long, directory, unreadable, garbage, named_pipe, device };

const char* damage_name(damage d) {
    switch (d) {
    case damage::missing: return "missing";
    case damage::empty: return "empty";
    case damage::one_byte: return "one_byte";
    case damage::truncated: return "truncated";
    case damage::too_long: return "too_long";
    case damage::directory: return "directory";
    case damage::unreadable: return "unreadable";
    case damage::garbage: return "garbage";
    case damage::named_pipe: return "named_pipe";
    case damage::device: return "device";
    }
    return "?";
}

// Bytes of a fixed pseudo-random sequence: the same garbage on every run.
std::vector<uint8_t> garbage(size_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

void apply(const show_folder& folder, const std::string& name, damage d) {
    const std::string path = folder.data(name);
    const std::vector<uint8_t> original = folder.read(name);
    switch (d) {
    case damage::missing: std::filesystem::remove(path); break;
    case damage::empty: folder.write(name, {}); break;
    case damage::one_byte: folder.write(name, {original.empty() ? uint8_t{'v'} : original[0]}); break;
    case damage::truncated:
        folder.write(name, std::vector<uint8_t>(original.begin(), original.begin() + original.size() / 2));
        break;
    case damage::too_long: {
        std::vector<uint8_t> longer = original;
        longer.insert(longer.end(), original.begin(), original.end());
        longer.resize(longer.size() + 1000, 0x5A);
        folder.write(name, longer);
        break;
    }
    case damage::directory:
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
        break;
    case damage::unreadable: chmod(path.c_str(), 0); break;
    case damage::garbage: folder.write(name, garbage(original.size(), static_cast<uint32_t>(name.size()))); break;
    // A named pipe that nobody writes to, and a device that never ends.
    case damage::named_pipe:
        std::filesystem::remove(path);
        if (mkfifo(path.c_str(), 0666) != 0) std::abort();
        break;
    case damage::device:
        std::filesystem::remove(path);
        std::filesystem::create_symlink("/dev/zero", path);
        break;
    }
}

// What each kind of file does with each damage. Images, palettes, objects and the font read
// whatever bytes are there (a short file reads as zeros); only a file that cannot be
// opened or read stops the program. The song goes through the kit.
struct file_kind {
    outcome missing, empty, one_byte, truncated, too_long, directory, unreadable, garbage, named_pipe, device;
    const outcome& of(damage d) const {
        switch (d) {
        case damage::missing: return missing;
        case damage::empty: return empty;
        case damage::one_byte: return one_byte;
        case damage::truncated: return truncated;
        case damage::too_long: return too_long;
        case damage::directory: return directory;
        case damage::unreadable: return unreadable;
        case damage::garbage: return garbage;
        case damage::named_pipe: return named_pipe;
        case damage::device: return device;
        }
        return missing;
    }
};

const file_kind data_file = {stops(ENOENT), shows(), shows(), shows(), shows(),
                             stops(EISDIR), stops(EACCES), shows(),
                             stops_because("it is a named pipe, not a regular file"),
                             stops_because("it is a character device, not a regular file")};
// The fast song cut in half loses the end of its sample data; the library loads what is
// there. Garbage is no module at all.
const file_kind song_file = {kit_error("Unable to open file"), kit_error("Invalid module file"),
                             kit_error("Invalid module file"), shows(),
                             shows(), kit_error("Unable to open file"),
                             kit_error("Unable to open file"), kit_error("Invalid module file"),
                             kit_error("Unable to open file"), kit_error("Unable to open file")};

struct data_file_row {
    const char* name;
    int scene;   // the scene whose files include it (0: start-up)
    const file_kind* kind;
};

const data_file_row data_files[] = {
    {"hmm.xm", 0, &song_file},      {"font.raw", 0, &data_file},    {"texture.raw", 0, &data_file},
    {"texture.pal", 0, &data_file}, {"object.s3d", 0, &data_file},  {"qrv1.raw", 0, &data_file},
    {"suumi1.raw", 2, &data_file},  {"suumi1.pal", 2, &data_file},  {"vasara.raw", 2, &data_file},
    {"vasara.pal", 2, &data_file},  {"vasara.s3d", 2, &data_file},  {"sirppi.raw", 3, &data_file},
    {"sirppi.pal", 3, &data_file},  {"sirppi.s3d", 3, &data_file},  {"suumi2.raw", 4, &data_file},
    {"suumi2.pal", 4, &data_file},  {"pullo.raw", 5, &data_file},   {"pullo.pal", 5, &data_file},
    {"bottle.s3d", 5, &data_file},  {"greets.raw", 6, &data_file},  {"greets.pal", 6, &data_file},
    {"greets.s3d", 6, &data_file},
};

struct damaged_file {
    data_file_row file;
    damage how;
};

std::vector<damaged_file> every_damaged_file() {
    std::vector<damaged_file> rows;
    for (const data_file_row& f : data_files)
        for (damage d : {damage::missing, damage::empty, damage::one_byte, damage::truncated, damage::too_long,
                         damage::directory, damage::unreadable, damage::garbage, damage::named_pipe, damage::device})
            rows.push_back({f, d});
    return rows;
}

void PrintTo(const damaged_file& d, std::ostream* os) { *os << d.file.name << " " << damage_name(d.how); }

class DamagedFile : public ::testing::TestWithParam<damaged_file> {};

TEST_P(DamagedFile, EndsAsTheTableSays) {
    const damaged_file& row = GetParam();
    show_folder folder;
    apply(folder, row.file.name, row.how);
    run_options options;
    // The show goes on one scene past the one that reads the file, so that what was read
    // is drawn too.
    options.last_scene = row.file.scene == 0 ? 1 : row.file.scene;
    check_outcome(hardening::run_show(folder, options), row.file.name, row.file.kind->of(row.how),
                  options.last_scene);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DamagedFile, ::testing::ValuesIn(every_damaged_file()),
                         [](const ::testing::TestParamInfo<damaged_file>& info) {
                             std::string name = info.param.file.name;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name + "_" + damage_name(info.param.how);
                         });

// ---- Part two: odd songs. (Odd contents of the text and font files are read in-process,
// in odd_text_test.cpp.) ----

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t u16_at(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// Landmarks of a written XM file with one pattern and one instrument of one sample.
struct xm_layout {
    size_t patterns, pattern_cells, instruments, sample_headers, sample_data;
};

xm_layout layout(const std::vector<uint8_t>& b) {
    xm_layout l{};
    l.patterns = 60 + u32_at(b, 60);
    l.pattern_cells = l.patterns + u32_at(b, l.patterns);
    l.instruments = l.pattern_cells + u16_at(b, l.patterns + 7);
    l.sample_headers = l.instruments + u32_at(b, l.instruments);
    l.sample_data = l.sample_headers + 40;
    return l;
}

using song_edit = std::function<void(std::vector<uint8_t>&)>;
using song_maker = std::function<xm::module()>;

struct odd_case {
    const char* name;
    std::function<void(const show_folder&)> make;
    outcome want;
    const char* file = "";          // the file named by a stop
    int last_scene = 7;             // the show is stopped once this scene has been seen
    int key_after_frames = -1;      // for songs that never end by themselves
    // A show that plays gets at least this far: the song is read at start-up, so scene 1
    // at least.
    int reach_scene = 1;
    int min_frames = 0;             // ... and presents at least this many frames
};

std::function<void(const show_folder&)> song(song_maker maker, song_edit edit = nullptr) {
    return [maker, edit](const show_folder& f) {
        std::vector<uint8_t> bytes = xm::write(maker());
        if (edit) edit(bytes);
        f.write("hmm.xm", bytes);
    };
}

song_maker standard() { return [] { return hardening::fast_song(); }; }

// The standard song with effect L (set envelope position) in row 1 of channel 1, which
// plays no instrument (it holds the sync commands).
song_maker envelope_position_first() {
    return [] {
        xm::module m = hardening::fast_song();
        m.patterns[0].cells[3] = xm::cell{0, 0, 0, 0x15, 0x05};
        return m;
    };
}

song_edit cut(std::function<size_t(const xm_layout&)> at) {
    return [at](std::vector<uint8_t>& b) { b.resize(at(layout(b))); };
}

song_edit set16(size_t at, uint16_t v) {
    return [at, v](std::vector<uint8_t>& b) { put16(b, at, v); };
}

std::vector<odd_case> odd_cases() {
    std::vector<odd_case> rows = {
        // The song, cut short at several points of its layout. Cut inside the header, the
        // patterns or the instrument headers it is no module; once the instrument headers are
        // whole, the library plays what there is of the samples.
        {"song_cut_in_the_signature", song(standard(), cut([](const xm_layout&) { return size_t{16}; })),
         kit_error("Invalid module file")},
        {"song_cut_in_the_header", song(standard(), cut([](const xm_layout&) { return size_t{70}; })),
         kit_error("Invalid module file")},
        {"song_cut_in_the_order_table", song(standard(), cut([](const xm_layout&) { return size_t{90}; })),
         kit_error("Invalid module file")},
        {"song_cut_in_a_pattern_header",
         song(standard(), cut([](const xm_layout& l) { return l.patterns + 4; })), kit_error("Invalid module file")},
        {"song_cut_in_the_pattern_cells",
         song(standard(), cut([](const xm_layout& l) { return l.pattern_cells + 5; })),
         kit_error("Invalid module file")},
        {"song_cut_in_an_instrument_header",
         song(standard(), cut([](const xm_layout& l) { return l.instruments + 20; })), shows()},
        {"song_cut_in_a_sample_header",
         song(standard(), cut([](const xm_layout& l) { return l.sample_headers + 10; })),
         kit_error("Invalid module file")},
        {"song_cut_in_the_sample_data",
         song(standard(), cut([](const xm_layout& l) { return l.sample_data + 7; })), shows()},

        // Damaged headers.
        {"song_header_size_huge", song(standard(), [](std::vector<uint8_t>& b) { put32(b, 60, 0xFFFFFFF0u); }),
         kit_error("Invalid module file")},
        {"song_header_size_zero", song(standard(), [](std::vector<uint8_t>& b) { put32(b, 60, 0); }),
         kit_error("Invalid module file")},
        {"song_no_channels", song(standard(), set16(68, 0)), shows()},
        {"song_65535_channels", song(standard(), set16(68, 0xFFFF)), kit_error("Invalid module file")},
        {"song_65535_patterns", song(standard(), set16(70, 0xFFFF)), kit_error("Invalid module file")},
        {"song_65535_instruments", song(standard(), set16(72, 0xFFFF)), kit_error("Invalid module file")},
        {"song_65535_orders", song(standard(), set16(64, 0xFFFF)), kit_error("Invalid module file")},
        {"song_old_version_number", song(standard(), set16(58, 0x0102)), kit_error("Invalid module file")},
        {"song_speed_and_tempo_zero",
         song(standard(), [](std::vector<uint8_t>& b) { put16(b, 76, 0), put16(b, 78, 0); }),
         kit_error("Invalid module file")},

        // Songs on which the music library crashes (SIGSEGV while it plays): effect L (set
        // envelope position) in a song by FastTracker 2 on a channel that has played no
        // instrument yet makes the library read below its table of instruments, which with
        // more instruments than an XM can have lies on pages of its own. The instruments the
        // header promises need not be in the file.
        {"song_envelope_position_before_any_instrument_200_instruments",
         song(envelope_position_first(), [](std::vector<uint8_t>& b) { put16(b, 72, 200); }),
         refused("its header says 200 instruments, more than the 128 an XM module can have")},
        {"song_envelope_position_before_any_instrument_255_instruments", song(envelope_position_first(), [](std::vector<uint8_t>& b) { put16(b, 72, 255); }),
         refused("its header says 255 instruments, more than the 128")},
        // With the instruments it has, the song plays: the library never sees that L
        // before the channel has an instrument.
        {"song_envelope_position_before_any_instrument", song(envelope_position_first()), shows()},
        // The library takes an envelope's sustain and loop points as indices into its
        // table of 32 points without a check.
        {"song_envelope_sustain_past_the_table", song([] {
             xm::module m = hardening::fast_song();
             m.instruments[0].volume_envelope = {{0, 64}, {10, 32}, {20, 0}};
             m.instruments[0].sustain_point = 200;
             return m;
         }),
         refused("instrument 1's volume envelope has its sustain point at point 200, past the 32 points")},
        {"song_envelope_loop_past_the_table", song([] {
             xm::module m = hardening::fast_song();
             m.instruments[0].volume_envelope = {{0, 64}, {10, 32}, {20, 0}};
             m.instruments[0].volume_loop_start = 0;
             m.instruments[0].volume_loop_end = 77;
             return m;
         }),
         refused("instrument 1's volume envelope has its loop end at point 77")},
        // One more instrument than the format allows, each of them there: refused all the
        // same, as the library's table is as big.
        {"song_129_instruments", song([] {
             xm::module m = hardening::fast_song();
             while (m.instruments.size() < 129) m.instruments.push_back(m.instruments[0]);
             return m;
         }),
         refused("its header says 129 instruments")},
        // At the format's limit the song plays.
        {"song_128_instruments", song([] {
             xm::module m = hardening::fast_song();
             while (m.instruments.size() < 128) m.instruments.push_back(m.instruments[0]);
             return m;
         }),
         shows()},

        // Odd but real songs.
        {"song_notes_name_missing_instruments", song([] {
             xm::module m = hardening::fast_song();
             for (size_t i = 0; i < m.patterns[0].cells.size(); i += 2) m.patterns[0].cells[i].instrument = 9;
             m.patterns[0].cells[2].instrument = 200;
             m.patterns[0].cells[4].note = 96;
             return m;
         }),
         shows()},
        {"song_orders_name_a_missing_pattern", song([] {
             xm::module m = hardening::fast_song();
             m.orders[3] = 7;
             return m;
         }),
         shows()},
        {"song_zero_orders", song([] {
             xm::module m = hardening::fast_song();
             m.orders.clear();
             return m;
         }),
         kit_error("Module has no positions")},
        // One position of eight rows: the song never leaves position 0 nor reaches its row
        // 32; the pictures start once it comes round, and the show runs until a key.
        {"song_one_short_position", song([] { return hardening::fast_song(1); }), shows(), "", 7, 400, 1,
         400},
        {"song_no_instruments", song([] {
             xm::module m = hardening::fast_song();
             m.instruments.clear();
             return m;
         }),
         shows()},
        // Twelve positions: the song loops and the show never ends by itself; a key ends it.
        {"song_twelve_orders", song([] { return hardening::fast_song(12); }), shows(), "", 7, 400, 1, 400},
        {"song_twelve_orders_restart_at_6", song([] {
             xm::module m = hardening::fast_song(12);
             m.restart = 6;
             return m;
         }),
         shows(), "", 7, 400, 1, 400},
        {"song_restart_past_the_end", song([] {
             xm::module m = hardening::fast_song(12);
             m.restart = 200;
             return m;
         }),
         shows(), "", 7, 400, 1, 400},
        {"song_thirty_orders_restart_at_5", song([] {
             xm::module m = hardening::fast_song(30);
             m.restart = 5;
             return m;
         }),
         shows(), "", 7, -1, 7},
    };
    return rows;
}

void PrintTo(const odd_case& c, std::ostream* os) { *os << c.name; }

class OddContent : public ::testing::TestWithParam<odd_case> {};

TEST_P(OddContent, EndsAsTheTableSays) {
    const odd_case& row = GetParam();
    show_folder folder;
    row.make(folder);
    run_options options;
    options.last_scene = row.last_scene;
    options.key_after_frames = row.key_after_frames;
    const run_result r = hardening::run_show(folder, options);
    check_outcome(r, row.file, row.want, row.reach_scene);
    if (row.want.how == ends::show) {
        EXPECT_GE(r.frames, row.min_frames) << r.describe();
    }
}

// A song cut short plays, and the show says what is missing from it.
TEST(CutSong, PlaysWithAWarningNamingWhatIsMissing) {
    struct row {
        const char* what;
        song_edit edit;
        const char* warning;
    } rows[] = {
        {"in the sample data", cut([](const xm_layout& l) { return l.sample_data + 7; }),
         "hmm.xm: the file ends in the sample data of instrument 1 of 1, 121 bytes short\n"},
        {"in an instrument header", cut([](const xm_layout& l) { return l.instruments + 20; }),
         "hmm.xm: the file ends before instrument 1 of 1: instrument 1 plays as silence\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        show_folder folder;
        song(standard(), r.edit)(folder);
        const run_result got = hardening::run_show(folder);
        check_outcome(got, "", shows(), 1);
        EXPECT_NE(got.err.find(r.warning), std::string::npos) << got.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OddContent, ::testing::ValuesIn(odd_cases()),
                         [](const ::testing::TestParamInfo<odd_case>& info) { return std::string(info.param.name); });

}  // namespace
