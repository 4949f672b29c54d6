// The worker pool: every part of every pass runs exactly once, whatever the number of
// threads, the range of part numbers and how long the parts take, over many passes in a
// row (a part lost or run twice by a worker late from one pass would show); the thread
// count is kept within its range and can change between passes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "workers.h"

namespace {

TEST(Workers, EveryPartRunsOnceForAnyThreadCountAndRange) {
    struct range {
        int32_t first, end;
    };
    const range ranges[] = {{0, 0}, {5, 5}, {0, 1}, {0, 7}, {3, 50}, {10, 40}, {0, 1000}};
    for (const int threads : {1, 2, 3, 8, 16}) {
        workers::set_count(threads);
        ASSERT_EQ(workers::count(), threads);
        for (const range r : ranges) {
            SCOPED_TRACE(testing::Message() << threads << " threads, parts " << r.first << ".." << r.end);
            std::vector<std::atomic<int>> runs(static_cast<size_t>(r.end) + 1);
            for (int pass = 0; pass < 200; ++pass) {
                workers::for_each_part(r.first, r.end, [&](int32_t part) {
                    runs[static_cast<size_t>(part)].fetch_add(1, std::memory_order_relaxed);
                    // Now and then a slow part, so that the others are taken by whoever is free.
                    if (part % 13 == pass % 13) std::this_thread::sleep_for(std::chrono::microseconds(20));
                });
            }
            for (int32_t part = 0; part <= r.end; ++part)
                ASSERT_EQ(runs[static_cast<size_t>(part)].load(), part >= r.first && part < r.end ? 200 : 0)
                    << "part " << part;
        }
    }
    workers::set_count(1);
}

TEST(Workers, CountStaysInRangeAndChangesBetweenPasses) {
    workers::set_count(0);
    EXPECT_EQ(workers::count(), 1);
    workers::set_count(1000);
    EXPECT_EQ(workers::count(), workers::max_count);
    EXPECT_GE(workers::machine_count(), 1);
    EXPECT_LE(workers::machine_count(), 8);
    int64_t total = 0;
    for (const int threads : {4, 1, 6, 6, 2}) {
        workers::set_count(threads);
        std::atomic<int64_t> sum{0};
        workers::for_each_part(100, [&](int32_t part) { sum.fetch_add(part); });
        total += sum.load();
    }
    EXPECT_EQ(total, 5 * 4950);
    workers::set_count(1);
}

}  // namespace
