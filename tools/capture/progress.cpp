// The progress line: the terminal's width asked once and again after SIGWINCH.
#include "progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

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

}  // namespace capture
