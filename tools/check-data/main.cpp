// check-data DIR: what the show will see in a data folder, and whether it will play to
// its end.
#include <cstdio>
#include <cstring>
#include <string>

#include "report.h"
#include "sheet.h"

namespace {

const char usage[] =
    "usage: check-data DIR [--sheet OUT.png]\n"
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
    "  --sheet OUT.png  also draw every picture, texture and object of DIR as the show\n"
    "                   will: each picture through its own palette and through the\n"
    "                   show's fixed palette (what the screen shows), and each object\n"
    "                   over its scene's background, in one PNG\n"
    "  --help           this text\n"
    "\n"
    "Exit status: 0 when the show will play to its end, 1 when it will stop on an error\n"
    "(or DIR is not a folder), 2 when it will never end by itself.\n";

}  // namespace

int main(int argc, char** argv) {
    std::string folder, sheet_path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (a == "--sheet" && i + 1 < argc && argv[i + 1][0] != 0) {
            sheet_path = argv[++i];
        } else if (a.empty() || (a[0] == '-' && a.size() > 1) || !folder.empty()) {
            std::fprintf(stderr, "check-data: %s\nTry 'check-data --help'.\n",
                         a == "--sheet" ? "--sheet needs the name of a PNG to write"
                         : a.empty() || a[0] == '-' ? ("unknown option '" + a + "'").c_str()
                                                     : "give one data folder and nothing else");
            return 1;
        } else {
            folder = a;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "check-data: give the data folder to check\nTry 'check-data --help'.\n");
        return 1;
    }
    std::string report;
    const int status = check_data::check_folder(folder, report);
    std::fputs(report.c_str(), stdout);
    if (!sheet_path.empty()) {
        // The sheet reads every file of the folder; one that cannot be read would end it.
        std::string error;
        if (!check_data::all_readable(folder, error)) {
            std::fprintf(stderr, "check-data: no sheet: %s\n", error.c_str());
            return status == 0 ? 1 : status;
        }
        if (!sheet::write_sheet(sheet_path, folder, false, error)) {
            std::fprintf(stderr, "check-data: %s\n", error.c_str());
            return status == 0 ? 1 : status;
        }
        std::printf("check-data: wrote the sheet %s\n", sheet_path.c_str());
    }
    return status;
}
