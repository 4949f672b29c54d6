// Platforms without child processes (the web page, Windows): nothing runs apart, and the
// caller relies on its own checks.
#include "platform/apart.h"

namespace platform {

apart_result run_apart(const std::function<void(apart_notes)>&, int) { return {}; }

}  // namespace platform
