// `demo`: the show, in a window with sound. Run it in the folder that holds the data files.
#include "driver/demo.h"

int main(int argc, char** argv) { return demo_main(argc, argv); }
