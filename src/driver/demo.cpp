// Start-up and shutdown of the show, in the order the sound kit, the screen and the data
// need: kit set-up and the text report, the music loaded and its timer running, the
// display opened and the first scene's data loaded, then the timeline; afterwards the
// display, the music and the kit are shut down in a fixed order and the banner printed.
#include "driver/demo.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "driver/show.h"
#include "driver/song.h"
#include "driver/timeline.h"
#include "effects/zoom.h"
#include "kit/kit.h"
#include "platform/keyboard.h"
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

// The song is read from the folder the show is started in; a song that cannot be loaded
// is named, with that folder, before the kit's own message.
void load_song(const char* name, kit::module** music) {
    const int error = kit::load_module(name, 1, music);
    if (error == 0) return;
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::current_path(failed);
    std::fprintf(stderr, "cannot load the song \"%s\" from the folder \"%s\"\n", name,
                 failed ? "." : folder.c_str());
    check(error);
}

}  // namespace

int demo_main(int argc, char** argv, show_observer* observer, frame_painter* painter) {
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
    load_song("hmm.xm", &music);
    check(kit::start_timer(refresh, count_frame));

    // The music starts once the display is open, while the first scene's data still loads.
    kit::play_handle song = 0;
    std::unique_ptr<show_state> s = start_show([music, &song] {
        song = kit::play(music, 0);
        check(kit::set_sync_callback(song, on_sync));
    });

    if (!platform::key_waiting()) run_timeline(*s, {[song] { return poll_song(song); }, observer, painter});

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
