// What tools and tests that record or check a run of the show are told while it plays. The
// live program passes none. Every call comes from the main flow, between the show's own
// steps, so an observer may look at everything it is handed but must change nothing of it.
#pragma once

struct show_state;
struct song_state;

class show_observer {
public:
    virtual ~show_observer() = default;
    // The timeline starts playing `show` (before the start wait's first poll); the state
    // stays valid until timeline_ended.
    virtual void timeline_started(const show_state& /*show*/) {}
    virtual void timeline_ended() {}
    // After every poll of the song, the start wait's included, with the state just copied
    // from the player and the show being played.
    virtual void on_poll(const song_state& /*song*/, const show_state& /*show*/) {}
    // Whether the pixels of the frame the timeline is about to draw are needed; asked once
    // per frame, before it is presented. A frame that is not is played all the same, its
    // counters, draws from the generator and poll as always, but not drawn.
    virtual bool wants_pixels(const show_state& /*show*/) { return true; }
    // Whether the show is being played ahead to a later point (a live show started at a
    // later scene): its frames are then neither drawn nor presented, and the start wait
    // does not sleep. A recording is never played ahead: it counts every frame.
    virtual bool playing_ahead() const { return false; }
};
