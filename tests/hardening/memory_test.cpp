// The heap over a whole show: everything a scene needs is made when the scene starts, so
// from a scene's third frame on (the camera's per-draw storage has grown to its size by
// then) the heap in use does not grow from frame to frame. With the system allocator it is
// the same after every frame; AddressSanitizer's count moves by a few bytes of its own.
#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "show_run.h"

namespace {

constexpr int64_t wobble = 1024;   // bytes the count may move by without growing

std::string list(const std::vector<int64_t>& bytes) {
    std::ostringstream s;
    for (int64_t b : bytes) s << ' ' << b;
    return s.str();
}

TEST(Memory, HeapInUseDoesNotGrowFromFrameToFrame) {
    hardening::show_folder folder;
    hardening::run_options options;
    options.heap_log = true;
    const hardening::run_result r = hardening::run_show(folder, options);
    ASSERT_TRUE(r.exited && r.status == 0) << r.describe();
    EXPECT_FALSE(hardening::sanitizer_report(r.err)) << r.describe();

    std::map<int, std::vector<int64_t>> by_scene;
    for (const hardening::heap_sample& h : r.heap) by_scene[h.scene].push_back(h.bytes);
    ASSERT_EQ(by_scene.size(), 8u) << "the start wait and seven scenes";
    for (const auto& [scene, all] : by_scene) {
        ASSERT_GE(all.size(), 4u) << "scene " << scene;
        const std::vector<int64_t> steady(all.begin() + 2, all.end());
        const auto [low, high] = std::minmax_element(steady.begin(), steady.end());
        EXPECT_GT(*low, 0) << "scene " << scene << ": no heap figures";
        EXPECT_LE(*high - *low, wobble) << "scene " << scene << ":" << list(steady);
        EXPECT_LE(steady.back(), steady.front() + wobble / 4) << "scene " << scene << ":" << list(steady);
    }
}

}  // namespace
