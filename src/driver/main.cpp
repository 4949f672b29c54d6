// `demo`: the show, in a window with sound, from the data files of the one folder given with
// --data, else of the current folder where it holds the song, else of the installed data
// (io/data_folder.h).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/demo.h"
#include "io/data_folder.h"
#include "platform/sdl_backend.h"
#include "platform/terminal.h"
#include "version.h"

int main(int argc, char** argv) {
    demo_options opt;
    std::string message;
    switch (parse_demo_args(argc, argv, opt, message)) {
    case demo_args::help: std::fputs(demo_usage(), stdout); return 0;
    case demo_args::version: std::printf("%s\n", version_line()); return 0;
    case demo_args::error:
        std::fprintf(stderr, "demo: %s\nTry 'demo --help'.\n", message.c_str());
        return 2;
    case demo_args::run: break;
    }
    if (opt.data.empty()) opt.data = data_folder::find();
    if (opt.data != "." && chdir(opt.data.c_str()) != 0) {
        std::fprintf(stderr, "demo: cannot use the data folder \"%s\": %s\n", opt.data.c_str(), std::strerror(errno));
        return 1;
    }
    if (opt.full_screen) platform::sdl::start_full_screen();
    // Ctrl+C and SIGTERM end the show the way a key does (shutdown, banner, status 0); a
    // second one before the program has seen the first ends it at once, with the terminal
    // given back all the same.
    platform::terminal::set_interrupt_posts_escape(true);
    char menu[] = "menu";
    char* show_argv[] = {argv[0], opt.setup_menu ? menu : nullptr, nullptr};
    return demo_main(opt.setup_menu ? 2 : 1, show_argv, nullptr, nullptr, opt.scene);
}
