// Timing, floors and output of the bench.
#include "harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace bench {

namespace {

double min_time = 0.25;
std::string filter;

using clock = std::chrono::steady_clock;

double seconds_since(clock::time_point start) {
    return std::chrono::duration<double>(clock::now() - start).count();
}

// The smallest step the clock is seen to make: nanoseconds natively, a tenth of a
// millisecond in a browser page that is not cross-origin isolated.
double clock_step() {
    static const double step = [] {
        double best = 1;
        for (int i = 0; i < 20; ++i) {
            const clock::time_point a = clock::now();
            clock::time_point b;
            do b = clock::now();
            while (b == a);
            best = std::min(best, std::chrono::duration<double>(b - a).count());
        }
        return best;
    }();
    return step;
}

// Keeps the compiler from dropping stores whose results nobody reads.
void touch(void* p) { asm volatile("" : : "r"(p) : "memory"); }

std::string json_number(double v) {
    if (v < 0) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

void set_min_time(double seconds) { min_time = seconds; }

void set_filter(const std::string& part) { filter = part; }
bool wanted(const std::string& name) { return name.find(filter) != std::string::npos; }

double time_us(const std::function<void()>& work) {
    // One run to warm caches and find the size of a batch (about 2 ms of work, or 200 steps
    // of a coarse clock). A run too short for the clock to see is repeated, doubling, until
    // the clock sees the repeats.
    const double step = clock_step();
    const double batch_time = std::max(0.002, 200 * step);
    clock::time_point start = clock::now();
    work();
    double once = seconds_since(start);
    if (once > min_time) return once * 1e6;
    if (once < 20 * step) {
        for (int runs = 2; runs <= (1 << 24); runs *= 2) {
            start = clock::now();
            for (int i = 0; i < runs; ++i) work();
            const double all = seconds_since(start);
            if (all < 20 * step) continue;
            once = all / runs;
            break;
        }
    }
    const int batch = std::max(1, static_cast<int>(batch_time / std::max(once, 1e-9)));

    std::vector<double> per_run;
    const clock::time_point begin = clock::now();
    while (per_run.size() < 5 || (seconds_since(begin) < min_time && per_run.size() < 1000)) {
        start = clock::now();
        for (int i = 0; i < batch; ++i) work();
        per_run.push_back(seconds_since(start) / batch);
    }
    // The machine is shared: the quickest batch is the one least disturbed by others.
    return *std::min_element(per_run.begin(), per_run.end()) * 1e6;
}

double floor_us(const traffic& t) {
    const size_t paired = std::min(t.read, t.written);
    const size_t set_only = t.written - paired;
    const size_t copy_only = (t.read - paired) / 2;
    const size_t copy_bytes = paired + copy_only;

    std::unique_ptr<unsigned char[]> from(new unsigned char[copy_bytes + 64]());
    std::unique_ptr<unsigned char[]> to(new unsigned char[std::max(copy_bytes, set_only) + 64]());
    double us = 0;
    if (copy_bytes > 0)
        us += time_us([&] {
            std::memcpy(to.get(), from.get(), copy_bytes);
            touch(to.get());
        });
    if (set_only > 0)
        us += time_us([&] {
            std::memset(to.get(), 0, set_only);
            touch(to.get());
        });
    return us;
}

void report::add(figure f) {
    std::printf("  %-34s %10.1f us\n", f.name.c_str(), f.us);
    std::fflush(stdout);
    figures_.push_back(std::move(f));
}

void report::print_table() const {
    std::printf("\n%-36s %12s %10s %7s  %s\n", "figure", "us", "floor us", "ratio", "note");
    for (const figure& f : figures_) {
        if (f.floor_us > 0)
            std::printf("%-36s %12.1f %10.1f %7.2f  %s\n", f.name.c_str(), f.us, f.floor_us,
                        f.us / f.floor_us, f.note.c_str());
        else
            std::printf("%-36s %12.1f %10s %7s  %s\n", f.name.c_str(), f.us, "-", "-", f.note.c_str());
    }
}

bool report::write_json(const std::string& path) const {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return false;
    for (const figure& f : figures_) {
        const double ratio = f.floor_us > 0 ? f.us / f.floor_us : -1;
        std::fprintf(out, "{\"name\": %s, \"us\": %s, \"floor_us\": %s, \"ratio\": %s}\n",
                     json_string(f.name).c_str(), json_number(f.us).c_str(),
                     json_number(f.floor_us).c_str(), json_number(ratio).c_str());
    }
    return std::fclose(out) == 0;
}

}  // namespace bench
