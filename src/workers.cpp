#include "workers.h"

#include <algorithm>
#include <thread>

namespace workers {

int machine_count() {
    // One processor is left for the threads beside the show (the music mixed ahead).
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 2u, static_cast<unsigned>(max_count) + 1) - 1);
}

}  // namespace workers
