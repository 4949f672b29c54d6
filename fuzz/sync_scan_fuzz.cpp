// Fuzz target: the kit's scan of XM pattern data for sync commands (effect W) on any
// bytes. Besides the sanitizers, every command found must name a cell the file can have.
#include <cstdint>
#include <cstdlib>

#include "kit/sync_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<kit::sync_event> found = kit::scan_syncs(data, size);
    for (const kit::sync_event& e : found) {
        if (e.pattern >= 256 || e.row >= 256 || e.channel >= 64) std::abort();
    }
    return 0;
}
