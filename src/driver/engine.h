// The engine's program-wide state back to how the program starts, in one call, for tests
// and tools that play the show more than once in one process.
#pragma once

// The random generator at its first state, every glyph blank, the show's own words, the
// zoom tables freed, and the frame counter and border colour cleared. The music kit and
// the platform back-end keep state of their own and are not touched.
void engine_reset();
