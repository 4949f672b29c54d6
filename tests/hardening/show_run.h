// Whole-program runs of the show for the hardening tests: a folder of data files made
// afresh, and `demo_main` run on it in a child process on the headless platform with the
// kit's WAV-file device, so that every way the program can end (its own exit status, the
// error exits, a crash, a sanitizer report, a hang) is seen from outside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "xm_writer.h"

namespace hardening {

// A fast song for whole runs: 25 positions of a short pattern at speed 1, so that the show
// passes through every scene in a few hundred frames.
xm::module fast_song(int orders = 25, int rows = 8);

// A temporary folder `root` with the show's data files in `root`/data (hmm.xm included),
// removed with everything in it at the end. Both folders may be read and written by anyone,
// so that a run without the privilege to read everything can still write its results.
class show_folder {
public:
    show_folder();
    show_folder(const show_folder&) = delete;
    show_folder& operator=(const show_folder&) = delete;

    const std::string& root() const { return root_; }
    std::string data(const std::string& name) const { return root_ + "/data/" + name; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void write_text(const std::string& name, const std::string& text) const;
    std::vector<uint8_t> read(const std::string& name) const;

private:
    temp_folder folder_{"hardening"};
    const std::string& root_ = folder_.dir();
};

struct run_options {
    // The show is ended by a waiting key once this scene is over (7: the show runs to its
    // end by itself); a key is seen at the next scene change.
    int last_scene = 7;
    // From this many presented frames on a key is waiting (negative: never); for songs
    // that never end by themselves.
    int key_after_frames = -1;
    // Run without the privilege to read files whatever their permissions say (a run as
    // root otherwise reads files marked unreadable).
    bool unprivileged = true;
    int seconds_allowed = 90;
    // Record the heap in use after every poll (run_result::heap).
    bool heap_log = false;
};

struct heap_sample {
    int scene;         // scene being played (0: the start wait)
    int64_t bytes;     // heap in use
};

struct run_result {
    bool exited = false;       // ended by exit, with `status`
    int status = -1;
    int signal = 0;            // the signal that ended it, if any
    bool hung = false;         // killed after `seconds_allowed`
    std::string out, err;      // standard output and error
    int final_mode = -1;       // video mode when the process ended (from the exit handler)
    int frames = -1;           // frames presented by then
    int last_scene = -1;       // scene being played when the timeline was last seen
    std::vector<heap_sample> heap;   // with run_options::heap_log, one per poll
    std::string describe() const;
};

run_result run_show(const show_folder& folder, const run_options& options = {});

// True when standard error holds a report of AddressSanitizer, LeakSanitizer or
// UndefinedBehaviorSanitizer.
bool sanitizer_report(const std::string& err);

}  // namespace hardening
