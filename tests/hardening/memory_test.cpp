// The heap over a whole show: everything a scene needs is made when the scene starts, so
// from a scene's third frame on (the camera's per-draw storage has grown to its size by
// then) the heap in use is the same after every frame.
#include <algorithm>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "show_run.h"

namespace {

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
    for (const auto& [scene, bytes] : by_scene) {
        ASSERT_GE(bytes.size(), 4u) << "scene " << scene;
        const auto steady = bytes.begin() + 2;
        const auto [low, high] = std::minmax_element(steady, bytes.end());
        EXPECT_GT(*low, 0) << "scene " << scene << ": no heap figures";
        EXPECT_EQ(*low, *high) << "scene " << scene << ": the heap in use moves between " << *low << " and "
                               << *high << " bytes over " << bytes.size() << " frames";
    }
}

}  // namespace
