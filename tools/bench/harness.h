// The bench's small timing harness: runs a piece of work in batches until enough time has
// passed, takes the time per run of the quickest batch, measures memset and memcpy floors, and keeps the
// figures for the table and the JSON file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct figure {
    std::string name;
    double us = 0;           // microseconds per run, quickest batch
    double floor_us = -1;    // memory-bandwidth floor, < 0 when the figure has none
    std::string note;        // what the floor counts, or other detail for the table
};

// Seconds a figure is measured for (at least one run whatever it takes).
void set_min_time(double seconds);

// Only figures whose name contains `part` are measured (all when it is empty).
void set_filter(const std::string& part);
bool wanted(const std::string& name);

// Microseconds per call of `work`, from the quickest of its batches of about 2 ms.
double time_us(const std::function<void()>& work);

// Bytes a frame's passes read and write, counted over the buffers they stream.
struct traffic {
    size_t read = 0;
    size_t written = 0;
};

// The time of moving those bytes with the C library: a memcpy over the bytes read and
// written in pairs, a memset over the rest of the bytes written, and a memcpy over half of
// the rest of the bytes read (a memcpy of n bytes moves 2n).
double floor_us(const traffic& t);

class report {
public:
    void add(figure f);
    void print_table() const;
    // One JSON object per figure, one a line: {"name", "us", "floor_us", "ratio"}.
    bool write_json(const std::string& path) const;
    const std::vector<figure>& figures() const { return figures_; }

private:
    std::vector<figure> figures_;
};

}  // namespace bench
