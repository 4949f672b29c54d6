// `demo`: the show, in a window with sound. Run it in the folder that holds the data files.
#include <csignal>

#include "driver/demo.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    // Ctrl+C and SIGTERM end the show the way a key does (shutdown, banner, status 0); a
    // second one before the program has seen the first ends it at once, with the terminal
    // given back all the same.
    platform::terminal::set_interrupt_posts_escape(true);
    // A report or banner that cannot be written (standard output a pipe whose reader has
    // gone, as in `demo | head`) is lost, not fatal: the show goes on and ends its own way,
    // the terminal given back.
    std::signal(SIGPIPE, SIG_IGN);
    return demo_main(argc, argv);
}
