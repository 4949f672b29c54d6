// The capture's limit from the song's play order.
#include "song_limit.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "driver/play_order.h"
#include "io/file.h"
#include "kit/song_check.h"

namespace capture {

namespace {

// The limit for a song followed in play order.
song_limit follow(const std::vector<uint8_t>& song, int max_seconds, int64_t limit_polls) {
    song_limit limit;
    const double followed = std::max(song_followed_seconds, static_cast<double>(max_seconds));
    // A song the kit refuses stops the show with its own message; it is not followed here,
    // where a crash of the music library would take the capture down.
    // Tried muted, as play_order_of walks it (and as the show plays it when no sound is written).
    if (!kit::judge_song(song, followed, true).refusal.empty()) return limit;
    const play_order order = play_order_of(song, followed);
    if (order.error == 0 && order.ends) {
        limit.show_polls = order.polls;
        for (int s = 1; s <= 7; ++s) limit.scene_first_poll[s] = order.scenes[s].first_poll;
    }
    if (order.error != 0 || (order.ends && order.polls <= limit_polls)) return limit;
    const std::string why = order.ends ? "the show lasts " + poll_time(order.polls) + ", longer than the limit"
                                       : never_ends_reason(order, followed);
    limit.applies = true;
    limit.last_poll = limit_polls - 1;
    limit.warning = why;
    return limit;
}

std::string limit_words(int64_t limit_polls, int max_seconds) {
    return poll_time(limit_polls) + " (--max-seconds " + std::to_string(max_seconds) + ")";
}

}  // namespace

song_limit_check::~song_limit_check() {
    if (pending_.valid()) pending_.wait();
}

bool song_limit_check::start(const options& o, std::string& error) {
    limit_polls_ = int64_t{o.max_seconds} * polls_per_second;
    result_ = song_limit{};
    // The frames end before the limit: the song is followed all the same, for the length
    // the progress line shows.
    const bool within = o.to_frame >= 0 && o.to_frame < limit_polls_;
    const std::string song = o.data_dir + "/hmm.xm";
    file_bytes bytes = read_file(song.c_str(), SIZE_MAX, kit::song_size_limit);
    // A song that cannot be read or played stops the show with the kit's own message.
    if (bytes.failure) return true;

    const int max_seconds = o.max_seconds;
    const int64_t limit_polls = limit_polls_;
    if (o.from_frame >= limit_polls_ && !within) {
        const song_limit limit = follow(bytes.bytes, max_seconds, limit_polls);
        if (limit.applies) {
            error = "--from-frame " + std::to_string(o.from_frame) + " lies past the end of the capture at " +
                    limit_words(limit_polls, max_seconds) + ": " + limit.warning;
            return false;
        }
        return true;
    }
    pending_ = std::async(std::launch::async, [song = std::move(bytes.bytes), max_seconds, limit_polls, within] {
        song_limit limit = follow(song, max_seconds, limit_polls);
        if (within) {
            limit.applies = false;
            limit.warning.clear();
        }
        if (limit.applies)
            limit.warning += "; the capture stops after " + poll_time(limit_polls) + " of show (--max-seconds " +
                             std::to_string(max_seconds) + ")";
        return limit;
    });
    return true;
}

bool song_limit_check::ready() const {
    return !pending_.valid() || pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

int64_t song_limit_check::show_polls() {
    if (!ready()) return -1;
    return result().show_polls;
}

const song_limit& song_limit_check::result() {
    if (pending_.valid()) result_ = pending_.get();
    return result_;
}

}  // namespace capture
