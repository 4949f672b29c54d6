// `demo`: the show, in a window with sound. Run it in the folder that holds the data files.
#include "driver/demo.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    // Ctrl+C and SIGTERM end the show the way a key does (shutdown, banner, status 0); a
    // second one before the program has seen the first ends it at once, with the terminal
    // given back all the same.
    platform::terminal::set_interrupt_posts_escape(true);
    return demo_main(argc, argv);
}
