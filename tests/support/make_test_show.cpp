// make_test_show DIR [--speed N]: writes a small data set for the show and a short, fast
// song with 26 orders into DIR, for end-to-end runs of the real programs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "show_fixture.h"
#include "test_song.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: make_test_show DIR [--speed N]\n"
                    "Writes a small data set and a short 26-order song (hmm.xm) into DIR.\n"
                    "--speed N: ticks a row (default 1: rows of 10 ms; 2 gives rows longer\n"
                    "than one 1/70 s refresh, so that every row is polled).\n");
        return 0;
    }
    int speed = 1;
    if (argc == 4 && std::strcmp(argv[2], "--speed") == 0) speed = std::atoi(argv[3]);
    if ((argc != 2 && argc != 4) || speed < 1 || speed > 31) {
        std::fprintf(stderr, "usage: make_test_show DIR [--speed N]  (N from 1 to 31)\n");
        return 2;
    }
    std::string dir = argv[1];
    write_show_data(dir);
    auto bytes = xm::write(test_song(26, 40, speed));
    std::string path = dir + "/hmm.xm";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}
