// Start-up and shutdown of the show, in the order the sound kit, the screen and the data
// need: kit set-up and the text report, the music loaded and its timer running, the
// display opened and the first scene's data loaded, then the timeline; afterwards the
// display, the music and the kit are shut down in a fixed order and the banner printed.
#include "driver/demo.h"

#include <cstdio>
#include <memory>

#include "driver/images.h"
#include "driver/show.h"
#include "driver/song.h"
#include "driver/timeline.h"
#include "effects/font.h"
#include "effects/zoom.h"
#include "kit/kit.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "frame.h"
#include "platform/video.h"

namespace {

const char refresh_warning[] =
    "vitut taa missaa muldimediawindowskusiviides toimi stna\n"
    "tai joku synkkirutiini ei ainakaan\n"
    "kannattais ehka hei ajaa dossista\n"
    "\n"
    "paina esc ja vaihda dossiin tai muuta niin jatkuu..\n";

const char banner[] =
    "kuvakalastamo\n"
    "The show has ended. Thank you for watching!\n";

void check(int error) {
    if (error != 0) kit::error_exit(error);
}

}  // namespace

texture* show_state::load_texture(const char* image, const char* palette) {
    textures.emplace_back(screen->load_texture(image, palette));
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
    if (object.load(file, 1, scale) == -1) platform::fatal_open(file);
}

int demo_main(int argc, char** argv) {
    (void)argv;

    kit::set_defaults();
    kit::detect();
    int detected = kit::detected_device();
    bool known_card = detected == kit::device_system_audio || detected == kit::device_wav_file;
    if (!known_card || argc > 1) {
        if (kit::setup_menu() == 0) return 0;
    }

    platform::set_video_mode(platform::mode_text);

    int32_t refresh = 0;
    check(kit::measure_refresh(&refresh));
    if (!kit::screen_sync()) {
        std::fputs(refresh_warning, stdout);
        std::fflush(stdout);
        if (platform::read_key() == platform::key_escape) return 0;
    }

    kit::init();
    const kit::device_record& dev = kit::device();
    std::printf("Using %s\n%s, using port %X, IRQ %i and DMA %i\n", dev.name,
                dev.card_names[dev.card_type - 1], dev.port, dev.irq, dev.dma);
    std::printf("Loading music\n");
    std::fflush(stdout);

    kit::module* music = nullptr;
    check(kit::load_module("hmm.xm", 1, &music));
    check(kit::start_timer(refresh, count_frame));

    auto s = std::make_unique<show_state>();
    load_font("font.raw");
    s->camera.camera = vector(0, 0, -5000);

    s->screen = std::make_unique<vga>();
    s->screen->open(frame_width, frame_height);
    s->screen->viewport(0, band_first_row, frame_width - 1, band_last_row);

    song_handle = kit::play(music, 0);
    check(kit::set_sync_callback(song_handle, on_sync));
    s->camera.attach(s->screen.get());

    s->load_object(s->first, "texture.raw", "texture.pal", "object.s3d", 4.0);
    s->logo.reset(load_grey("qrv1.raw"));

    s->fill_blend_tables();

    if (!platform::key_waiting()) run_timeline(*s);

    zoom_free();
    s->screen->close();
    kit::stop(music);
    check(kit::free_module(music));
    kit::close();
    std::fputs(banner, stdout);
    std::fflush(stdout);
    // The objects and the camera go with the show's state; the display, which the
    // original never destroyed, is released with it after it has been closed.
    s.reset();
    return 0;
}
