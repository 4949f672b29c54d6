// Platforms without child processes (the web page, Windows): nothing runs apart, and the
// caller relies on its own checks.
#include "platform/apart.h"

namespace platform {

class apart_child {};

void apart_child_end::operator()(apart_child* child) const { delete child; }

apart_child_ptr start_apart(const std::function<void(apart_notes)>&) { return nullptr; }

apart_result finish_apart(apart_child_ptr, int, const apart_watch&) { return {}; }

}  // namespace platform
