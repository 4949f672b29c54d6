// check-data [DIR]: what the show will see in a data folder, and whether it will play to
// its end.
#include <cstdio>
#include <string>
#include <vector>

#include "args.h"
#include "io/data_folder.h"
#include "report.h"
#include "sheet.h"

// Checks one data folder and prints the report, then draws a sheet of its contents when asked to.
// Arguments are settled first, the folder is checked next, and the report is printed before the
// sheet is tried, so a failing sheet does not cost the user the report. The verdict on the folder
// becomes the exit status, which a sheet failure can raise from 0 but not otherwise change.
int main(int argc, char** argv) {
    std::string sheet_path;
    args::command cmd(
        "check-data", "[DIR] [--sheet OUT.png]",
        "Reads the data folder DIR as the show will and reports, file by file in the order\n"
        "the show reads them, what the show will see: files that cannot be read (which stop\n"
        "the show), short files (what reads as 0), palettes with words or numbers outside\n"
        "0..255, objects' sizes, face counts and faces that name missing vertices, with an\n"
        "estimate of each object's cost a frame. The song is followed in play order on the\n"
        "capture's clock (at most an hour of it): its positions, restart point and sync\n"
        "commands, when each position is first heard, when each scene starts and ends, and\n"
        "whether the show ends by itself. Without DIR: the current folder where it holds the\n"
        "song, else the installed data.",
        "Exit status:\n"
        "  0  the show will play to its end\n"
        "  1  it will stop on an error (or DIR is not a folder, or the arguments are wrong)\n"
        "  2  it will never end by itself");
    cmd.text("--sheet", "OUT.png",
             "also draw every picture, texture and object of DIR as the show\n"
             "will: each picture through its own palette and through the\n"
             "show's fixed palette (what the screen shows), and each object\n"
             "over its scene's background, in one PNG",
             sheet_path);
    // 2 says something of the show here, so a mistake in the arguments ends with 1.
    cmd.set_usage_status(1);
    std::vector<std::string> folders;
    // A status from parse means that the program is to end here with it.
    if (auto status = cmd.parse(argc, argv, folders)) return *status;
    if (folders.size() > 1) return cmd.bad("give one data folder and nothing else");
    // The search for a folder runs just when no DIR was given; a DIR on the command line is taken
    // as it stands.
    if (folders.empty()) folders.push_back(data_folder::find());
    if (folders[0].empty()) return cmd.bad("the data folder's name is empty");
    const std::string& folder = folders[0];
    std::string report;
    const int status = check_data::check_folder(folder, report);
    // fputs and not printf, because the report holds file names and may contain a percent sign.
    std::fputs(report.c_str(), stdout);
    if (!sheet_path.empty()) {
        // The sheet reads every file of the folder; one that cannot be read would end it.
        std::string error;
        if (!check_data::all_readable(folder, error)) {
            std::fprintf(stderr, "check-data: no sheet: %s\n", error.c_str());
            // A failed sheet turns 0 into 1, but a verdict of 1 or 2 says more about the show and
            // is kept.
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
