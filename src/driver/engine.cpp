/*
 * Restores the engine's program-wide starting state by calling each module's own reset.
 */
#include "driver/engine.h"

#include "display/random.h"
#include "driver/song.h"
#include "effects/font.h"
#include "effects/zoom.h"

void engine_reset() {
    random_reset();
    font_reset();
    words_reset();
    zoom_free();
    song_reset();
}
