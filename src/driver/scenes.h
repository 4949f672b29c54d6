// One frame of each scene and the preparation before each scene, as the timeline plays
// them. The timeline polls the song through `poll_song`; tools that time the frames
// (bench) pass a poll of their own, so the frame is composed by the very same code.
#pragma once

#include "driver/show.h"

// One frame of `scene` (1..7): every step of the scene's list in its order, `poll`
// standing where the song is polled (scene 4's light rule runs after it).
void scene_frame(show_state& s, int scene, void (*poll)());

// What the change into `scene` (2..7) loads or frees while the screen is white.
void prepare_scene(show_state& s, int scene);
