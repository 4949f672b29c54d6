// The show's state as start-up makes it, shared by the programs that play the show and the
// tools that draw or time its frames.
#include "driver/show.h"

#include "driver/data_files.h"
#include "platform/video.h"

texture* show_state::load_texture(const char* image, const char* palette) {
    textures.push_back(read_texture(image, palette));
    return textures.back().get();
}

void show_state::fill_blend_tables() {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            sum_table[a * 256 + b] = static_cast<uint8_t>(a + b > 255 ? 255 : a + b);
            average_table[a * 256 + b] = static_cast<uint8_t>((a + b) / 2);
        }
    }
}

void show_state::load_object(space& object, const char* image, const char* palette,
                             const char* file, double scale) {
    object.default_tex = load_texture(image, palette);
    load_object_file(object, file, 1, scale);
}

std::unique_ptr<show_state> start_show(const std::function<void()>& once_open) {
    // The camera, the three objects, the buffers (all zero) and the tables come with the
    // state itself.
    auto s = std::make_unique<show_state>();
    load_font("font.raw");
    load_words("words.txt");
    s->camera.camera = vector(0, 0, -5000);

    s->screen = std::make_unique<vga>();
    s->screen->open(frame_width, frame_height);
    s->screen->viewport(0, band_first_row, frame_width - 1, band_last_row);

    if (once_open) once_open();
    s->camera.attach(s->screen.get());

    s->load_object(s->first, "texture.raw", "texture.pal", "object.s3d", 4.0);
    s->logo.reset(load_grey("qrv1.raw"));
    platform::set_window_icon(s->logo.get(), frame_width, frame_height);

    s->fill_blend_tables();
    return s;
}
