// The capture's limit from the song's play order.
#include "song_limit.h"

#include <algorithm>

#include "driver/play_order.h"
#include "render/file.h"

namespace capture {

bool limit_to_song(options& o, song_limit& limit, std::string& error) {
    limit = song_limit{};
    const int64_t limit_polls = int64_t{o.max_seconds} * polls_per_second;
    if (o.to_frame >= 0 && o.to_frame < limit_polls) return true;   // the frames end before it
    const std::string song = o.data_dir + "/hmm.xm";
    const file_bytes bytes = read_file(song.c_str());
    // A song that cannot be read or played stops the show with the kit's own message.
    if (bytes.failure) return true;
    const double followed = std::max(song_followed_seconds, static_cast<double>(o.max_seconds));
    const play_order order = play_order_of(bytes.bytes, followed);
    if (order.error != 0 || (order.ends && order.polls <= limit_polls)) return true;

    const std::string why = order.ends ? "the show lasts " + poll_time(order.polls) + ", longer than the limit"
                                       : never_ends_reason(order, followed);
    if (o.from_frame >= limit_polls) {
        error = "--from-frame " + std::to_string(o.from_frame) + " lies past the end of the capture at " +
                poll_time(limit_polls) + " (--max-seconds " + std::to_string(o.max_seconds) + "): " + why;
        return false;
    }
    o.to_frame = limit_polls - 1;
    limit.applies = true;
    limit.warning = why + "; the capture stops after " + poll_time(limit_polls) + " of show (--max-seconds " +
                    std::to_string(o.max_seconds) + ")";
    return true;
}

}  // namespace capture
