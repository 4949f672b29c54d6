// mkdata: makes every data file of the show into a folder, and optionally a contact sheet.
#include <cstdio>
#include <cstring>
#include <string>

#include "data.h"
#include "sheet.h"

namespace {

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: mkdata [--out DIR] [--sheet FILE]\n"
                 "Makes the show's data files (song, pictures, palettes, textures, objects,\n"
                 "font) into DIR (default: data).\n"
                 "  --out DIR     folder to write into (made if missing)\n"
                 "  --sheet FILE  also write a contact sheet PNG of every picture and texture,\n"
                 "                through its own palette and through the display's palette\n"
                 "  --help        this text\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = "data", sheet;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            out = argv[++i];
        } else if (!std::strcmp(argv[i], "--sheet") && i + 1 < argc) {
            sheet = argv[++i];
        } else {
            std::fprintf(stderr, "mkdata: unknown argument '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    auto files = mk::make_all([](const std::string& name) {
        std::printf("mkdata: made %s\n", name.c_str());
        std::fflush(stdout);
    });
    std::string error;
    if (!mk::write_all(files, out, error)) {
        std::fprintf(stderr, "mkdata: %s\n", error.c_str());
        return 1;
    }
    std::printf("mkdata: wrote %zu files into %s\n", files.size(), out.c_str());
    if (!sheet.empty()) {
        if (!sheet::write_sheet(sheet, out, true, error)) {
            std::fprintf(stderr, "mkdata: %s\n", error.c_str());
            return 1;
        }
        std::printf("mkdata: wrote contact sheet %s\n", sheet.c_str());
    }
    return 0;
}
