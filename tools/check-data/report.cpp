// The folder's report. Files are read with the show's own reader and parsed by the show's
// own loaders; the song is followed by the same play-order analysis as the capture's.
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "driver/data_check.h"
#include "driver/images.h"
#include "driver/play_order.h"
#include "driver/scenes.h"
#include "geometry/space.h"
#include "kit/kit.h"
#include "effects/font.h"
#include "file_kind.h"
#include "io/file.h"

namespace check_data {

namespace {

// Builds the text report on a data folder and the verdict that goes with it. A table lists the
// files in reading order; one pass over it reads each file, describes it by its kind and collects
// warnings. The song stands first in the table because its play order decides whether the files of
// later scenes are reached at all. After the pass come the song's timetable and a last line that
// agrees with the returned verdict.
enum class kind { song, font, words, grey, zoom_palette, zoom_picture, texels, texture_palette, object };

// One row of the table. Rows of the same scene must stay together, since a heading is printed
// whenever the scene number changes.
struct data_file {
    const char* name;
    int scene;          // the scene whose change reads it; 0 for start-up
    kind type;
    const char* role;
    double scale = 1.0; // objects
};

// In the order the show reads them.
const data_file files[] = {
    {"hmm.xm", 0, kind::song, "the song"},
    {"font.raw", 0, kind::font, "the font of the words"},
    {"words.txt", 0, kind::words, "the floating words"},
    {"texture.raw", 0, kind::texels, "texture of the first object"},
    {"texture.pal", 0, kind::texture_palette, "its palette"},
    {"object.s3d", 0, kind::object, "the first object (scenes 1 and 7)", 4.0},
    {"qrv1.raw", 0, kind::grey, "the grey logo of scene 7"},
    {"suumi1.pal", 2, kind::zoom_palette, "palette of the zoom picture of scenes 2 and 3"},
    {"suumi1.raw", 2, kind::zoom_picture, "the zoom picture of scenes 2 and 3"},
    {"vasara.raw", 2, kind::texels, "texture of the hammer"},
    {"vasara.pal", 2, kind::texture_palette, "its palette"},
    {"vasara.s3d", 2, kind::object, "the hammer (scenes 2 and 3)", 1.0},
    {"sirppi.raw", 3, kind::texels, "texture of the sickle"},
    {"sirppi.pal", 3, kind::texture_palette, "its palette"},
    {"sirppi.s3d", 3, kind::object, "the sickle (scene 3)", 1.0},
    {"suumi2.pal", 4, kind::zoom_palette, "palette of the zoom picture of scenes 4 to 6"},
    {"suumi2.raw", 4, kind::zoom_picture, "the zoom picture of scenes 4 to 6"},
    {"pullo.raw", 5, kind::texels, "texture of the bottle"},
    {"pullo.pal", 5, kind::texture_palette, "its palette"},
    {"bottle.s3d", 5, kind::object, "the bottle (scene 5)", 0.6},
    {"greets.raw", 6, kind::texels, "texture of the greetings object"},
    {"greets.pal", 6, kind::texture_palette, "its palette"},
    {"greets.s3d", 6, kind::object, "the greetings object (scene 6)", 3.0},
};

// A frame has 1/70 s at the show's pace.
constexpr double frame_budget_ms = 1000.0 / 70;

// The camera's draw of an object on one thread: about 0.2 us a face for meshes at the
// show's size, from 768 to 68 534 faces (the figure `import-mesh` reports, measured with
// `bench --data DIR --only "scene 1"`; docs/formats.md, Limits). Faces that fill more
// pixels cost more.
double frame_cost_ms(int32_t faces) {
    // Nanoseconds a face, divided by 1e6 to give milliseconds: 68 534 faces come to about 13.7 ms,
    // just inside the 14.3 ms of a frame.
    constexpr double ns_per_face = 200;
    return static_cast<double>(faces) * ns_per_face / 1e6;
}

// The attribute lets the compiler check the arguments against the format string. It stands on a
// separate declaration because GCC does not accept it in this place on a definition.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    // vsnprintf never writes past the buffer; a longer text is cut to 511 characters.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// "1 face", "2 faces".
std::string counted(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the file's first bytes say it is, when that is not what the show reads there.
std::string other_format(kind type, std::span<const uint8_t> bytes) {
    const std::string found = sniffed_format(bytes.data(), bytes.size());
    // Bytes that are not recognised give no warning; just a positive match with some other format
    // does.
    if (found.empty()) return "";
    if (type == kind::song && found == "an XM module") return "";
    if ((type == kind::zoom_palette || type == kind::texture_palette) && found == "a palette") return "";
    // Indexed by the value of `kind`, so the entries must stay in the order of its enumerators,
    // and a new kind needs an entry at the same place.
    static const char* const wanted[] = {"an XM module", "the show's font bitmap", "the words' text",
                                         "the show's grey levels", "the show's palette text",
                                         "the show's picture bytes", "the show's texture bytes",
                                         "the show's palette text", "the show's object text"};
    return "it is " + found + ", not " + wanted[static_cast<int>(type)] +
           " (import-picture and import-mesh make the show's files)";
}

// What the show makes of one object file.
std::string describe_object(std::span<const uint8_t> text, double scale, std::string& note) {
    space object;
    object.read(text, 1, scale);
    int32_t bad = 0;
    for (const plane& p : object.planes)
        for (int32_t i : {p.a, p.b, p.c})
            if (i < 0 || i >= object.nverts) {
                // Counts faces and not corners: the break leaves the corner loop, so a face with
                // two missing vertices adds 1.
                ++bad;
                break;
            }
    note = object_note(object.nverts, object.nplanes, bad);
    // The radius is the distance of the farthest vertex from the origin, after scaling. A vertex
    // at (3, 4, 0) lies at 5. An object without vertices keeps 0.
    double radius = 0;
    for (const vertex& v : object.verts)
        radius = std::max(radius, std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                            static_cast<double>(v.z) * v.z));
    const double cost = frame_cost_ms(object.nplanes);
    std::string line = format("%s, %s, radius %.0f at scale %.1f; about %.2f ms a frame on one thread",
                              counted(object.nverts, "vertex", "vertices").c_str(),
                              counted(object.nplanes, "face", "faces").c_str(), radius, scale, cost);
    if (cost > frame_budget_ms) line += format(" (more than the %.1f ms of a frame at 70 a second)", frame_budget_ms);
    return line;
}

std::string describe_song(const play_order& order) {
    const kit::song_outline& o = order.outline;
    // Counted over the outline's whole list of sync commands. The number heard while the show runs
    // is a separate figure, printed with the play order.
    int blinks = 0;
    for (const kit::sync_event& s : o.syncs)
        if (s.value == 66) ++blinks;
    return format("%d positions, restart at position %d, %d patterns, %d channels, speed %d at %d bpm; "
                  "%zu sync commands (%d of them border blinks, value 66)",
                  o.orders, o.restart, o.patterns, o.channels, o.speed, o.bpm, o.syncs.size(), blinks);
}

// Sound frames as a time, the same way as polls.
std::string sound_time(int64_t frames) {
    // Multiplies before dividing, so that no precision is lost early. At 70 polls a second, 630
    // sound frames make one poll, and 441000 frames (10 s) make 700.
    return poll_time(frames * polls_per_second / 44100);
}

// Expects an order whose error is 0; check_folder tests that before the call.
void report_play_order(const play_order& order, std::string& out) {
    const kit::song_outline& o = order.outline;
    out += "\nThe song in play order (the capture's clock: a poll every 1/70 s):\n";
    for (size_t p = 0; p < order.first_heard.size(); ++p) {
        // A position beyond the order list gets pattern -1, and a pattern the song does not hold
        // gets 0 rows, so odd songs are printed without reading outside the vectors.
        const int pattern = p < o.order_patterns.size() ? o.order_patterns[p] : -1;
        const int rows = pattern >= 0 && static_cast<size_t>(pattern) < o.pattern_rows.size()
                             ? o.pattern_rows[static_cast<size_t>(pattern)] : 0;
        out += format("  position %2zu (pattern %d, %d rows): ", p, pattern, rows);
        // A negative time marks a position that playing never comes to, for instance one that the
        // song jumps over.
        out += order.first_heard[p] >= 0 ? "first heard at " + sound_time(order.first_heard[p]) + "\n"
                                         : std::string("never reached\n");
    }
    // The cue tells what ended the wait before the first picture. All but `never` print wait_polls
    // as the starting time.
    switch (order.cue) {
    case start_cue::row_32:
        out += "  the pictures start at " + poll_time(order.wait_polls) + " (row 32 of position 0)\n";
        break;
    case start_cue::later_position:
        out += "  the pictures start at " + poll_time(order.wait_polls) +
               ", when the song leaves position 0 before its row 32\n";
        break;
    case start_cue::rows_restart:
        out += "  the pictures start at " + poll_time(order.wait_polls) +
               ": position 0 has fewer than 33 rows, and the wait ends when its rows start over\n";
        break;
    case start_cue::never: out += "  the pictures never start\n"; break;
    }
    for (int s = 1; s <= 7; ++s) {
        // Scenes are numbered from 1, and the arrays are indexed by that number directly.
        const scene_course& c = order.scenes[s];
        const std::string ends_at = "position " + std::to_string(scene_threshold[s]);
        if (c.first_poll < 0) {
            out += format("  scene %d: never plays\n", s);
        } else if (c.last_poll < 0) {
            // A scene that starts but has no last poll keeps running; the position it waits for is
            // named, so that the reader can see what the song fails to reach.
            out += format("  scene %d: from %s, never ends (it needs %s)\n", s, poll_time(c.first_poll).c_str(),
                          ends_at.c_str());
        } else {
            // last_poll still belongs to the scene, so the end is one poll later. First poll 700
            // and last poll 1399 make 700 polls, which is 10.0 s at 70 a second.
            out += format("  scene %d: %s to %s (%.1f s), ends at %s\n", s, poll_time(c.first_poll).c_str(),
                          poll_time(c.last_poll + 1).c_str(),
                          static_cast<double>(c.last_poll + 1 - c.first_poll) / polls_per_second, ends_at.c_str());
        }
        if (s == 4 && c.first_poll >= 0) out += format("    lights switched on in scene 4: %d of 5\n", order.lights);
    }
    // When the show does not end, the counts cover just the stretch that was followed, and the
    // line says so. The temporary string behind c_str() lives until the whole statement is done.
    out += format("  sync commands heard %s: %d (%d border blinks)\n",
                  order.ends ? "during the show" : ("in the " + poll_time(order.polls) + " followed").c_str(),
                  order.syncs_heard, order.blinks_heard);
    if (order.ends) out += "  the show ends by itself at " + poll_time(order.polls) + "\n";
    else out += "  the show never ends by itself: " + never_ends_reason(order, song_followed_seconds) + "\n";
}

}  // namespace

bool all_readable(const std::string& dir, std::string& error) {
    for (const data_file& f : files) {
        // The song and the words are passed over, so neither of them can hold back the sheet.
        if (f.type == kind::song || f.type == kind::words) continue;
        const std::string path = dir + "/" + f.name;
        const file_bytes contents = read_file(path.c_str(), 1);
        if (contents.failure) {
            // Stops at the first file that fails; `error` names that one alone.
            error = format("\"%s\" cannot be read (%s)", f.name, std::strerror(contents.failure.reason));
            return false;
        }
    }
    return true;
}

// Appends to `out` without clearing it. The verdict is settled by rank: not a folder, then the
// first error the show would meet, then a show without an end, and last a show that plays through.
verdict check_folder(const std::string& dir, std::string& out) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        out += format("check-data: \"%s\" is not a folder%s\n", dir.c_str(),
                      ec ? (": " + ec.message()).c_str() : "");
        return stops_on_error;
    }
    out += "Data folder \"" + dir + "\", read as the show reads it:\n";

    // Filled when the loop comes to the song. The rows after it use it to tell whether their scene
    // is reached.
    play_order order;
    bool song_read = false;
    std::string first_error;        // the first file the show reaches that stops it
    int warnings = 0;
    // No row has scene -1, so the first row prints its heading too.
    int last_scene = -1;
    for (const data_file& f : files) {
        if (f.scene != last_scene) {
            last_scene = f.scene;
            if (f.scene == 0) out += "\nAt start-up:\n";
            else out += format("\nAt the change to scene %d:\n", f.scene);
        }
        const std::string path = dir + "/" + f.name;
        const file_bytes contents = read_file(path.c_str());
        // A missing words file is no error, as the show has words of its own. Any other failure,
        // such as a refused permission, goes on to the general case below.
        if (f.type == kind::words && contents.failure.reason == ENOENT) {
            out += format("  %-12s not there: the show's own words\n", f.name);
            continue;
        }
        // A scene's files are read only when the scene before it ends; before the song has
        // been followed, every file counts.
        const bool reached = f.scene == 0 || !song_read || order.scenes[f.scene - 1].last_poll >= 0;
        if (contents.failure) {
            const std::string why = std::strerror(contents.failure.reason);
            out += format("  %-12s cannot be read: %s; %s\n", f.name, why.c_str(),
                          reached ? "the show stops here" : "the show never gets here");
            // Keeps the earliest failure the show would meet. A file for the change to scene 4
            // counts when scene 3 ends; otherwise it is listed as unreadable but leaves the
            // verdict alone.
            if (reached && first_error.empty())
                first_error = format("\"%s\" cannot be read (%s)", f.name, why.c_str());
            continue;
        }
        // A view into `contents`, valid for this turn of the loop.
        const std::span<const uint8_t> bytes = contents.bytes;
        std::string line, note;
        std::vector<std::string> more_notes;
        switch (f.type) {
        case kind::song:
            order = play_order_of(bytes, song_followed_seconds);
            song_read = true;
            if (order.error != 0) {
                line = std::string("cannot be played: ") + kit::error_message(order.error) +
                       "; the show stops here";
                // Set without asking whether an error is already there: the song is the first row
                // of the table, so nothing can have come before it.
                first_error = format("\"%s\" cannot be played (%s)", f.name, kit::error_message(order.error));
            } else {
                line = describe_song(order);
                int blinks = 0;
                for (const kit::sync_event& e : order.outline.syncs) blinks += e.value == 66;
                if (blinks == 0)
                    more_notes.push_back("no border syncs (effect W with 0x42): the border never blinks with the music");
            }
            break;
        case kind::words: {
            std::vector<std::string> said;
            read_words(bytes, said);
            int shown = 0;
            for (const word_entry& w : words) shown += *w.text != 0;
            // The count above reads the shared table `words`, so the reset has to wait until the
            // loop is through.
            words_reset();
            line = counted(shown, "word", "words") + " of the table's " + std::to_string(word_count) + " entries";
            for (const std::string& w : said) more_notes.push_back(w);
            break;
        }
        case kind::font:
            line = "63 glyphs of 12 x 20";
            note = size_note(data_kind::font, bytes.size());
            break;
        case kind::grey:
            line = "320 x 200 grey levels";
            note = size_note(data_kind::grey_picture, bytes.size());
            break;
        case kind::zoom_picture:
            // 16384 is 128 * 128 and 65536 is 256 * 256. The first must match exactly, while a
            // longer file still counts as 256 x 256; 40000 bytes are neither.
            line = bytes.size() == 16384 ? "128 x 128, mirrored into a 256 x 256 tile"
                   : bytes.size() >= 65536 ? "256 x 256" : "neither 128 x 128 nor 256 x 256";
            note = size_note(data_kind::zoom_picture, bytes.size());
            break;
        case kind::texels:
            line = bytes.size() == 16384 ? "128 x 128, doubled to 256 x 256"
                   : bytes.size() >= 65536 ? "256 x 256" : "neither 128 x 128 nor 256 x 256";
            note = size_note(data_kind::texels, bytes.size());
            break;
        case kind::zoom_palette:
            line = "a palette, read after three header lines";
            // The two palette kinds differ in how the header is skipped, by lines here and by
            // words for textures, so the same file can read differently under each.
            note = palette_note(bytes, palette_header::three_lines);
            break;
        case kind::texture_palette:
            line = "a palette, read after three header words";
            note = palette_note(bytes, palette_header::three_words);
            break;
        case kind::object: line = describe_object(bytes, f.scale, note); break;
        }
        out += format("  %-12s %7zu bytes  %s: %s\n", f.name, bytes.size(), f.role, line.c_str());
        const std::string other = other_format(f.type, bytes);
        if (!other.empty()) more_notes.insert(more_notes.begin(), other);
        // Put in front after `other` was, so the warnings come out as the note on size or content,
        // then the foreign format, then what the case itself added.
        if (!note.empty()) more_notes.insert(more_notes.begin(), note);
        for (const std::string& n : more_notes) {
            ++warnings;
            out += "    warning: " + n + "\n";
        }
    }

    // Without a playable song there is no timetable to print, and the report goes straight to its
    // closing lines.
    if (song_read && order.error == 0) report_play_order(order, out);

    out += "\n";
    if (warnings > 0)
        out += format("%d warning%s above: the show reads those files all the same.\n", warnings,
                      warnings == 1 ? "" : "s");
    // The last line counts the warnings, so that a line that says the show plays does not
    // hide them.
    const std::string counted_warnings =
        warnings == 0 ? "" : format(" (with %s above)", counted(warnings, "warning", "warnings").c_str());
    // An error outranks a show without an end, because the show would stop before the end could
    // matter.
    if (!first_error.empty()) {
        out += "check-data: the show will stop on an error: " + first_error + counted_warnings + "\n";
        return stops_on_error;
    }
    // `order` is sure to come from a playable song here: an unreadable or unplayable one is a
    // start-up file and has set first_error.
    if (!order.ends) {
        out += "check-data: the show will never end by itself: " + never_ends_reason(order, song_followed_seconds) +
               counted_warnings + "\n";
        return never_ends;
    }
    // The length is the poll at which the show ends, counted from the start of the song and so
    // including the wait before the pictures.
    out += "check-data: the show will play to its end, " + poll_time(order.polls) + " long" +
           (warnings == 0 ? std::string(".") : format(", with %s above.", counted(warnings, "warning", "warnings").c_str())) +
           "\n";
    return plays_to_end;
}

}  // namespace check_data
