// The longest capture: --max-seconds of show. The song is followed in play order before
// the show starts; when the show would not end by itself within the limit, the capture
// stops there as with --to-frame, and a warning says why.
#pragma once

#include <cstdint>
#include <string>

#include "options.h"

namespace capture {

struct song_limit {
    bool applies = false;     // the frames end at the limit (o.to_frame was set to it)
    std::string warning;      // why, for standard error
};

// Reads the song of the data folder and sets `o.to_frame` to the last poll of the limit
// when the show would run past it. False with `error` set when --from-frame lies past it.
bool limit_to_song(options& o, song_limit& limit, std::string& error);

}  // namespace capture
