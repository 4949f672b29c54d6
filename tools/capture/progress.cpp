// The progress line: the terminal's width asked once and again after SIGWINCH.
#include "progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "driver/play_order.h"
#include "frame_timing.h"

namespace capture {

namespace {

volatile sig_atomic_t window_changed = 1;

extern "C" void note_window_change(int) { window_changed = 1; }

}  // namespace

std::string fit_progress(const std::vector<progress_piece>& pieces, int width) {
    if (pieces.empty()) return "";
    std::vector<bool> kept(pieces.size(), false);
    auto joined = [&] {
        std::string line;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (!kept[i] || pieces[i].text.empty()) continue;
            if (!line.empty()) line += line.back() == ':' ? " " : ", ";
            line += pieces[i].text;
        }
        return line;
    };
    // The pieces are taken by how much they matter, each where it still fits, and shown in
    // their own order.
    std::vector<size_t> order(pieces.size() - 1);
    for (size_t i = 1; i < pieces.size(); ++i) order[i - 1] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return pieces[a].weight > pieces[b].weight; });
    kept[0] = true;
    for (size_t i : order) {
        kept[i] = true;
        if (static_cast<int>(joined().size()) > width) kept[i] = false;
    }
    std::string line = joined();
    if (width >= 0 && static_cast<int>(line.size()) > width) line.resize(static_cast<size_t>(width));
    return line;
}

void progress_line::start(bool terminal) {
    terminal_ = terminal;
    if (!terminal_) return;
    struct sigaction action {};
    action.sa_handler = note_window_change;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

int progress_line::width() {
    if (window_changed) {
        window_changed = 0;
        winsize size {};
        width_ = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    }
    // The last column is left free: a line that fills it wraps on some terminals.
    return width_ > 1 ? width_ - 1 : 1;
}

bool progress_line::due() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(500)) return false;
    last_ = now;
    return true;
}

void progress_line::show(const std::vector<progress_piece>& pieces, int tenth, bool final_line) {
    if (terminal_) {
        const std::string line = fit_progress(pieces, width());
        std::fprintf(stderr, "\r%s\033[K%s", line.c_str(), final_line ? "\n" : "");
        drawn_ = !final_line;
    } else {
        if (!final_line && tenth <= last_tenth_) return;
        last_tenth_ = tenth;
        std::fprintf(stderr, "%s\n", fit_progress(pieces, 1 << 20).c_str());
    }
    std::fflush(stderr);
}

void progress_line::clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    drawn_ = false;
}

void progress_line::end() {
    if (!drawn_) return;
    std::fputc('\n', stderr);
    drawn_ = false;
}

void progress_line::song_at(uint32_t position, uint32_t row) {
    position_ = position;
    row_ = row;
    rows_seen_ = std::max(rows_seen_, row + 1);
}

double progress_line::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void progress_line::report(const progress_figures& f, bool final_line) {
    const double seconds = elapsed();
    const double polls_done = static_cast<double>(f.polls_done);
    // How far the show is: known, or from the song position against the position that
    // ends the last scene (patterns taken as long as the longest seen).
    double total_polls = 0;
    bool estimated = false;
    if (f.total_polls > 0) {
        total_polls = static_cast<double>(f.total_polls);
    } else {
        const double at = std::min(f.end_position, position_ + static_cast<double>(row_) / rows_seen_);
        if (at > 0.25) total_polls = polls_done * f.end_position / at;
        estimated = true;
    }
    // Before the song says how far it is, the total is not known and nothing is done yet.
    if (final_line || (total_polls > 0 && total_polls < polls_done)) total_polls = polls_done;
    if (final_line) estimated = false;
    const double from = static_cast<double>(std::min(f.from, f.polls_done));
    double done = std::max(0.0, polls_done - from);
    double total = std::max(0.0, total_polls - from);
    if (f.video) {
        done = static_cast<double>(f.frames_encoded);
        total = final_line ? static_cast<double>(f.frames_added) : total * f.fps / poll_rate;
        total = std::max(total, static_cast<double>(f.frames_added));
    }
    const double fraction = total > 0 ? std::min(1.0, done / total) : 0.0;
    // Off a terminal a line is printed only when a tenth more is done: nothing else to make
    // (this runs at every poll).
    if (!terminal_ && !final_line && static_cast<int>(fraction * 10) <= last_tenth_) return;
    // Show seconds done a second: played, or with a video encoded.
    const double done_seconds = f.video ? done / f.fps : polls_done / poll_rate;
    const double speed = seconds > 0 ? done_seconds / seconds : 0.0;

    std::vector<progress_piece> pieces;
    char text[96];
    pieces.push_back({"capture:", 100});
    std::snprintf(text, sizeof text, "%3.0f%%%s", fraction * 100, f.video ? " encoded" : " done");
    pieces.push_back({text, 90});
    pieces.push_back({poll_time(f.polls_done) + " of " + (estimated ? "~" : "") +
                          (total_polls > 0 ? poll_time(static_cast<int64_t>(total_polls)) : "?") + " played",
                      80});
    if (fraction > 0.005 && !final_line) {
        std::snprintf(text, sizeof text, "%.0f s left", seconds * (1 - fraction) / fraction);
        pieces.push_back({text, 70});
    }
    std::snprintf(text, sizeof text, "%.1fx real time", speed);
    pieces.push_back({text, 50});
    std::snprintf(text, sizeof text, "%" PRId64 " frames", f.polls_done);
    pieces.push_back({text, 40});
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    pieces.push_back({text, 30});
    std::snprintf(text, sizeof text, "position %u row %u", static_cast<unsigned>(position_), static_cast<unsigned>(row_));
    pieces.push_back({text, 20});
    show(pieces, static_cast<int>(fraction * 10), final_line);
}

}  // namespace capture
