// What start-up makes for the timeline: the camera, the long-lived objects, the buffers
// and blend tables, the logo, the display, the scene textures and images.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "display/texture.h"
#include "driver/frame_plan.h"
#include "display/vga.h"
#include "driver/song.h"
#include "effects/zoom.h"
#include "frame.h"
#include "geometry/space.h"
#include "render/render.h"

struct show_state {
    render camera;
    space first;
    space hammer;
    space sickle;
    std::unique_ptr<space> bottle;      // scene 5 only
    std::unique_ptr<space> greets;      // scene 6 only

    std::unique_ptr<uint32_t[]> overlay{new uint32_t[frame_words]()};
    std::unique_ptr<uint32_t[]> background{new uint32_t[frame_words]()};
    std::unique_ptr<uint8_t[]> average_table{new uint8_t[65536]};
    std::unique_ptr<uint8_t[]> sum_table{new uint8_t[65536]};
    std::unique_ptr<uint32_t[]> logo;
    std::unique_ptr<zoom_picture> zoom_image;

    std::unique_ptr<vga> screen;
    // Texture blocks stay alive as long as any object may still name them.
    std::vector<std::unique_ptr<texture>> textures;

    // Motion counters, shared by all scenes and never reset.
    int32_t m1 = 256, m2 = 256, m3 = 255;
    // The scene being played (1..7), 0 before the first; for tools and tests to watch.
    int scene = 0;
    // The song as the timeline's last poll found it (all zero before the first), and how
    // many of the zoom's lights are lit (0..5: the fourth scene lights them one by one).
    song_state song;
    int32_t lights = 0;

    // The texture of the two files (read_texture), kept with the others; a file that cannot
    // be read ends the program with a message.
    texture* load_texture(const char* image, const char* palette);
    // The sum table, min(a + b, 255), and the average table, (a + b) / 2.
    void fill_blend_tables();
    // Sets the object's texture, then reads its file; a file that cannot be opened ends
    // the program with a message.
    void load_object(space& object, const char* image, const char* palette, const char* file,
                     double scale);
};

// Start-up of the show's state from the data files in the current directory, in the order
// the show needs it: the camera, the objects, the buffers and the tables made; the font
// loaded; the camera at z -5000; the display opened at the frame's size with triangles
// clipped to the band of rows; then `once_open` (where the program starts the music); the
// display attached to the camera, the first object read with its texture, the logo loaded
// and the blend tables filled. A missing object file ends the program with a message.
std::unique_ptr<show_state> start_show(const std::function<void()>& once_open = {});
