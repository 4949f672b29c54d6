// The capture's progress line on standard error: redrawn in place on a terminal, fitted
// to its width (and to a new width when the window changes), or a line at every tenth of
// the work otherwise. Messages in the middle of the work go on lines of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// One figure of the line: its text, and how much it matters (what matters least is left
// out first when the line does not fit).
struct progress_piece {
    std::string text;
    int weight = 0;
};

// The pieces that fit in `width` columns, joined by ", " in their order; the first piece
// is always kept (and cut to the width).
std::string fit_progress(const std::vector<progress_piece>& pieces, int width);

// What the line says: how far the show and the video are.
struct progress_figures {
    int64_t polls_done = 0;
    int64_t total_polls = -1;     // the polls of the run when known (--to, the song's length, a stop)
    int64_t from = 0;             // the first poll written
    double end_position = 24;     // the song position that ends the show, for an estimate
    bool video = false;           // the video is the last to be done: its frames count
    int64_t frames_encoded = 0, frames_added = 0;
    int fps = 70;                 // the video's rate
};

class progress_line {
public:
    // Where the song is (each poll), for the line and for an estimate of the length.
    void song_at(uint32_t position, uint32_t row);
    // The line for these figures, drawn as show() draws it.
    void report(const progress_figures& f, bool final_line);
    // Seconds since the capture started.
    double elapsed() const;

    // On a terminal (standard error) the line is redrawn in place.
    void start(bool terminal);
    bool terminal() const { return terminal_; }
    // Draws the line now: in place on a terminal; otherwise a line of its own when `tenth`
    // is past the last one printed or `final_line`.
    void show(const std::vector<progress_piece>& pieces, int tenth, bool final_line);
    // Whether a terminal's line is due (twice a second).
    bool due();
    // Before a message: the line in place is cleared so that the message starts a line.
    void clear();
    // The line in place is left as it stands, and what follows starts a new line.
    void end();

private:
    int width();

    bool terminal_ = false;
    bool drawn_ = false;     // a line in place that the next output must clear
    int last_tenth_ = 0;
    int width_ = 0;
    std::chrono::steady_clock::time_point last_{};
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    uint32_t position_ = 0, row_ = 0;
    uint32_t rows_seen_ = 1;     // rows of the patterns seen so far, for the estimate
};

}  // namespace capture
