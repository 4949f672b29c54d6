// One frame of each scene and the preparation before each scene, as the timeline plays
// them. The timeline polls the song through `poll_song`; tools that time the frames
// (bench) hold the song still, so the frame is composed by the very same code.
#pragma once

#include <cstdint>

#include "driver/show.h"
#include "driver/timeline.h"

// Song positions at or above which each scene ends (index = scene number).
constexpr uint32_t scene_threshold[8] = {0, 6, 8, 10, 14, 18, 22, 24};
// The first song position of `scene` (1..7): where the scene before it ends.
constexpr uint32_t scene_first_position(int scene) { return scene_threshold[scene - 1]; }

// The song standing on row 1 of `position`, for playing a scene's frames with the song held
// still (an empty poll): row 1 is no multiple of 64, so the fourth scene lights no lamp.
constexpr song_state song_held_at(uint32_t position) { return {position, 0, 1, 0}; }

// One frame of `scene` (1..7): every step of the scene's list in its order, the run's poll
// standing where the song is polled (scene 4's light rule runs after it).
void scene_frame(show_state& s, int scene, const show_run& run);

// What the change into `scene` (2..7) loads or frees while the screen is white.
void prepare_scene(show_state& s, int scene);
