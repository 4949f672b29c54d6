// The engine's sine, cosine and power as in every build, with each call also counted: an
// order-free hash of every (function, arguments, result) of a run, and the calls whose result
// differs from the C library's function of the same name. When the program ends, the counts
// are reported on standard error and checked against what the build expects: the hash
// EXPECTED_HASH (the same in every build) and, with COMPARE_WITH_C_LIBRARY (glibc), no result
// farther than one unit in the last place from the C library's. A failed check ends the
// program with status 3.
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "math/musl_math.h"
#include "math/same_math.h"
#include "result_bits.h"

namespace {

enum function { sin_f, cos_f, pow_f, functions };
const char* const names[functions] = {"sin", "cos", "pow"};

std::atomic<uint64_t> hash{0};
std::atomic<uint64_t> calls[functions];
std::atomic<uint64_t> differ[functions];
std::atomic<uint64_t> farthest{0};
std::mutex first_mutex;
char first_difference[200];

using result_bits::bits;
using result_bits::mix;

double note(function f, double x, double y, double result, double c_library) {
    const uint64_t h = mix(mix(mix(bits(x) + static_cast<uint64_t>(f)) ^ bits(y)) ^ bits(result));
    hash.fetch_add(h, std::memory_order_relaxed);
    calls[f].fetch_add(1, std::memory_order_relaxed);
    const uint64_t apart = result_bits::units_apart(result, c_library);
    for (uint64_t seen = farthest.load(); apart > seen && !farthest.compare_exchange_weak(seen, apart);) {
    }
    if (apart != 0) {
        if (differ[f].fetch_add(1, std::memory_order_relaxed) == 0) {
            std::lock_guard<std::mutex> lock(first_mutex);
            if (first_difference[0] == 0)
                std::snprintf(first_difference, sizeof first_difference, "%s(%a, %a) = %a here, %a in the C library",
                              names[f], x, y, result, c_library);
        }
    }
    return result;
}

void report() {
    uint64_t total = 0, different = 0;
    for (int f = 0; f < functions; ++f) {
        total += calls[f];
        different += differ[f];
    }
    const uint64_t h = hash.load();
    std::fprintf(stderr, "same_math: %" PRIu64 " calls (sin %" PRIu64 ", cos %" PRIu64 ", pow %" PRIu64
                         "), hash %016" PRIx64 ", %" PRIu64 " results differ from the C library's%s%s\n",
                 total, calls[sin_f].load(), calls[cos_f].load(), calls[pow_f].load(), h, different,
                 different ? ", first: " : "", first_difference);
    bool ok = true;
    if (h != EXPECTED_HASH) {
        std::fprintf(stderr, "same_math: the hash should be %016" PRIx64 "\n", static_cast<uint64_t>(EXPECTED_HASH));
        ok = false;
    }
    if (COMPARE_WITH_C_LIBRARY && farthest.load() > 1) {
        std::fprintf(stderr, "same_math: a result is farther than one unit in the last place from the C library's\n");
        ok = false;
    }
    std::fflush(stderr);
    if (!ok) std::_Exit(3);
}

[[maybe_unused]] const bool reported_at_exit = std::atexit(report) == 0;

}  // namespace

namespace same_math {

double sin(double x) { return note(sin_f, x, 0.0, musl_sin(x), std::sin(x)); }
double cos(double x) { return note(cos_f, x, 0.0, musl_cos(x), std::cos(x)); }
double pow(double x, double y) { return note(pow_f, x, y, musl_pow(x, y), std::pow(x, y)); }

}  // namespace same_math
