// `demo`: the show, in a window with sound. It plays the data files of the folder it is
// started in, else the installed data (io/data_folder.h).
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "driver/demo.h"
#include "io/data_folder.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    const std::string data = data_folder::find();
    std::error_code failed;
    if (data != ".") std::filesystem::current_path(data, failed);
    if (failed) {
        std::fprintf(stderr, "demo: cannot use the data folder \"%s\": %s\n", data.c_str(),
                     failed.message().c_str());
        return 1;
    }
    // Ctrl+C and SIGTERM end the show the way a key does (shutdown, banner, status 0); a
    // second one before the program has seen the first ends it at once, with the terminal
    // given back all the same.
    platform::terminal::set_interrupt_posts_escape(true);
    return demo_main(argc, argv);
}
