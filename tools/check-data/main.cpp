// check-data DIR: what the show will see in a data folder, and whether it will play to
// its end.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "report.h"

namespace {

const char usage[] =
    "usage: check-data DIR\n"
    "\n"
    "Reads the data folder DIR as the show will and reports, file by file in the order\n"
    "the show reads them, what the show will see: files that cannot be read (which stop\n"
    "the show), short files (what reads as 0), palettes with words or numbers outside\n"
    "0..255, objects' sizes, face counts and faces that name missing vertices, with an\n"
    "estimate of each object's cost a frame. The song is followed in play order on the\n"
    "capture's clock (at most an hour of it): its positions, restart point and sync\n"
    "commands, when each position is first heard, when each scene starts and ends, and\n"
    "whether the show ends by itself.\n"
    "\n"
    "  --help   this text\n"
    "\n"
    "Exit status: 0 when the show will play to its end, 1 when it will stop on an error\n"
    "(or DIR is not a folder), 2 when it will never end by itself.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0' || (argv[1][0] == '-' && argv[1][1] == '-')) {
        std::fprintf(stderr, "check-data: %s\nTry 'check-data --help'.\n",
                     argc < 2 ? "give the data folder to check" : "give one data folder and nothing else");
        return 1;
    }
    std::string report;
    const int status = check_data::check_folder(argv[1], report);
    std::fputs(report.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "check-data: cannot write the report to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}
