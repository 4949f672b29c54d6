// Start-up and shutdown of the show, in the order the sound kit, the screen and the data
// need: kit set-up and the text report, the music loaded and its timer running, the
// display opened and the first scene's data loaded, then the timeline; afterwards the
// display, the music and the kit are shut down in a fixed order and the banner printed.
#include "driver/demo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <filesystem>
#include <memory>
#include <system_error>

#include "driver/data_check.h"
#include "driver/data_files.h"
#include "driver/play_order.h"
#include "driver/show.h"
#include "driver/song.h"
#include "driver/timeline.h"
#include "effects/zoom.h"
#include "io/file.h"
#include "kit/kit.h"
#include "kit/song_check.h"
#include "platform/keyboard.h"
#include "platform/system.h"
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
bool banner_held = false;

void check(int error) {
    if (error != 0) kit::error_exit(error);
}

// The song is read from the folder the show is started in; a song that cannot be loaded
// is named, with that folder and the system's reason, before the kit's own message. A song
// the kit refuses to play (one that would crash the music library) stops the show as a
// damaged data file does; one shorter than its headers say plays with a warning. A muted
// capture, whose song is played on the show's own thread, plays it behind its trial in the
// child process, and a refusal the trial comes to then stops the show where it has got to
// (poll_tried_song); everywhere else the trial's answer comes before the song is loaded.
// Either way the library loads the song only once the child has loaded it and played a tick.
void load_song(const char* name, kit::module** music) {
    const file_bytes song = read_file(name, SIZE_MAX, kit::song_size_limit);
    kit::song_check verdict;
    if (!song.failure) {
        // Tried as it will be played: muted where nobody hears it (a capture writing no sound).
        const bool behind = kit::plays_muted();
        verdict = behind ? kit::judge_song_ahead(song.bytes, song_followed_seconds, true)
                         : kit::judge_song(song.bytes, song_followed_seconds, false);
        if (verdict.trial) {
            kit::trial_reaches(*verdict.trial, 1);
            verdict.refusal = kit::trial_refusal(*verdict.trial);
        }
        if (!verdict.refusal.empty()) platform::fatal("cannot play the song \"%s\": %s", name, verdict.refusal.c_str());
        warn_about(name, verdict.shortfall);
    }
    const int error = kit::load_module(name, 1, music);
    if (error == 0) {
        if (verdict.trial) check(kit::follow_trial(*music, verdict.trial));
        return;
    }
    const std::string reason = song.failure ? song.failure.why() : "";
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::current_path(failed);
    // In UTF-8 on every system (a path's own characters are wide on Windows).
    const std::u8string shown = failed ? std::u8string(u8".") : folder.u8string();
    std::fprintf(stderr, "cannot load the song \"%s\" from the folder \"%s\"%s%s\n", name,
                 reinterpret_cast<const char*>(shown.c_str()), reason.empty() ? "" : ": ", reason.c_str());
    check(error);
}

// The song's state at a poll; the show stops here, as at its load, when the song's trial has
// refused it since.
song_state poll_tried_song(const char* name, kit::play_handle song) {
    const song_state state = poll_song(song);
    const std::string refusal = kit::song_refusal();
    if (!refusal.empty()) platform::fatal("cannot play the song \"%s\": %s", name, refusal.c_str());
    return state;
}

// Plays the show ahead to the first frame of a scene: until then no frame is drawn or
// presented and the kit fast-forwards, one timer period of song mixed and thrown away a
// poll, so that the scene starts with the picture and the music a whole run has there.
// Everything else goes on to the observer behind it, if any.
class scene_skip : public show_observer {
public:
    scene_skip(int scene, show_observer* next) : scene_(scene), next_(next) {}

    void timeline_started(const show_state& show) override {
        if (next_) next_->timeline_started(show);
    }
    void timeline_ended() override {
        if (!arrived_) std::fprintf(stderr, "demo: the show ended before scene %d began\n", scene_);
        arrive();
        if (next_) next_->timeline_ended();
    }
    void on_poll(const song_state& song, const show_state& show) override {
        // A song that never gets to the scene would be played ahead for ever: after as
        // much song as a capture records at the most, the show goes on from where it is.
        if (!arrived_ && ++polls_ == longest_polls) {
            std::fprintf(stderr, "demo: scene %d has not started after 15 minutes of the song; playing on from there\n",
                         scene_);
            arrive();
        }
        if (next_) next_->on_poll(song, show);
    }
    bool wants_pixels(const show_state& show) override {
        if (!arrived_ && show.scene >= scene_) arrive();
        if (!arrived_) return false;
        return !next_ || next_->wants_pixels(show);
    }
    bool playing_ahead() const override { return !arrived_ || (next_ && next_->playing_ahead()); }

private:
    static constexpr long longest_polls = 15L * 60 * 70;
    void arrive() {
        if (arrived_) return;
        arrived_ = true;
        kit::fast_forward(false);
    }
    int scene_;
    show_observer* next_;
    bool arrived_ = false;
    long polls_ = 0;
};

}  // namespace

void hold_closing_banner(bool hold) { banner_held = hold; }
const char* closing_banner() { return banner; }

const char* demo_usage() {
    return "usage: demo [options] [any word]\n"
           "Plays the show in a window with sound, from the data files in the current folder\n"
           "where it holds the song (hmm.xm), else from the installed data.\n"
           "  --data DIR      the data files are in DIR\n"
           "  --scene N       start at the first frame of scene N (1..7), with the music where a\n"
           "                  whole run has it then; the show before it is played ahead without\n"
           "                  being shown, in silence\n"
           "  --full-screen   start in full screen (Alt+Enter or F11 toggles it)\n"
           "  --sound-setup   the sound set-up menu first; so does any plain word, as on the\n"
           "                  original (demo x)\n"
           "  --help          this text\n"
           "  --version       the program's version\n"
           "Esc or any other key ends the show. Exit status: 0 the show ended (by itself or by a\n"
           "key), 1 a data file or the window failed, 2 bad arguments, 255 a sound-kit error.\n";
}

demo_args parse_demo_args(int argc, char** argv, demo_options& out, std::string& message) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--help" || a == "-h") return demo_args::help;
        if (a == "--version") return demo_args::version;
        if (a == "--full-screen" || a == "--fullscreen") {
            out.full_screen = true;
        } else if (a == "--sound-setup") {
            out.setup_menu = true;
        } else if (a == "--data") {
            if (!value || !*value) {
                message = "--data needs a folder";
                return demo_args::error;
            }
            out.data = value;
            ++i;
        } else if (a == "--scene") {
            const bool one_digit = value && value[0] >= '1' && value[0] <= '7' && value[1] == 0;
            if (!one_digit) {
                message = "--scene needs a scene number from 1 to 7";
                return demo_args::error;
            }
            out.scene = value[0] - '0';
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            message = "unknown option '" + a + "'";
            return demo_args::error;
        } else {
            // Any other argument is the original's "any argument".
            out.setup_menu = true;
        }
    }
    return demo_args::run;
}

int demo_main(int argc, char** argv, show_observer* observer, frame_painter* painter, int start_scene) {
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
    // Ahead from before the music starts: the song moves only as the show polls it.
    std::unique_ptr<scene_skip> skip;
    if (start_scene >= 1) {
        kit::fast_forward(true);
        skip = std::make_unique<scene_skip>(start_scene, observer);
        observer = skip.get();
    }
    const kit::device_record& dev = kit::device();
    std::printf("Using %s\n%s, using port %X, IRQ %i and DMA %i\n", dev.name,
                dev.card_names[dev.card_type - 1], dev.port, dev.irq, dev.dma);
    std::printf("Loading music\n");
    if (skip) std::printf("Playing ahead to scene %d\n", start_scene);
    std::fflush(stdout);

    kit::module* music = nullptr;
    const char* const song_name = "hmm.xm";
    load_song(song_name, &music);
    check(kit::start_timer(refresh, count_frame));

    // The music starts once the display is open, while the first scene's data still loads.
    kit::play_handle song = 0;
    std::unique_ptr<show_state> s = start_show([music, &song] {
        song = kit::play(music, 0);
        check(kit::set_sync_callback(song, on_sync));
    });

    if (!platform::key_waiting())
        run_timeline(*s, {[song_name, song] { return poll_tried_song(song_name, song); }, observer, painter});

    zoom_free();
    s->screen->close();
    kit::stop(music);
    check(kit::free_module(music));
    kit::close();
    if (!banner_held) {
        std::fputs(banner, stdout);
        std::fflush(stdout);
    }
    // The objects and the camera go with the show's state; the display, which the
    // original never destroyed, is released with it after it has been closed.
    s.reset();
    return 0;
}
