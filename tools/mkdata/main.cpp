// mkdata: makes every data file of the show into a folder, and optionally a contact sheet.
#include <cstdio>
#include <string>
#include <vector>

#include "args.h"
#include "data.h"
#include "sheet.h"

// Reads the options, makes all the files in memory, writes them into the folder and last, if a
// sheet was named, makes the contact sheet. A failed write prints its message to stderr and ends
// the run with status 1, so the sheet is tried only after every file was written.
int main(int argc, char** argv) {
    std::string out = "data", sheet;
    args::command cmd("mkdata", "[--out DIR] [--sheet FILE]",
                      "Makes the show's data files (song, pictures, palettes, textures, objects,\n"
                      "font) into DIR (default: data).");
    cmd.text("--out", "DIR", "folder to write into (made if missing)", out);
    cmd.text("--sheet", "FILE",
             "also write a contact sheet PNG of every picture and texture,\n"
             "through its own palette and through the display's palette",
             sheet);
    if (auto status = cmd.parse(argc, argv)) return *status;
    auto files = mk::make_all([](const std::string& name) {
        std::printf("mkdata: made %s\n", name.c_str());
        // Flushed so that each name shows at once even when stdout is a pipe.
        std::fflush(stdout);
    });
    std::string error;
    if (!mk::write_all(files, out, error)) {
        std::fprintf(stderr, "mkdata: %s\n", error.c_str());
        return 1;
    }
    std::printf("mkdata: wrote %zu files into %s\n", files.size(), out.c_str());
    // Has to follow write_all: write_sheet is handed the folder, not the bytes in memory.
    if (!sheet.empty()) {
        if (!sheet::write_sheet(sheet, out, true, error)) {
            std::fprintf(stderr, "mkdata: %s\n", error.c_str());
            return 1;
        }
        std::printf("mkdata: wrote contact sheet %s\n", sheet.c_str());
    }
    return 0;
}
