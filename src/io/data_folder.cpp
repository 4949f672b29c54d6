#include "io/data_folder.h"

#include <filesystem>
#include <system_error>

namespace data_folder {

namespace {

namespace fs = std::filesystem;

bool holds_song(const fs::path& folder) {
    std::error_code failed;
    return fs::is_regular_file(folder / "hmm.xm", failed);
}

}  // namespace

std::string find(const std::string& program) {
    if (holds_song(".")) return ".";
    if (!program.empty()) {
        const fs::path bin = fs::path(program).parent_path();
        const fs::path installed = bin / INSTALLED_DATA_FROM_BIN;
        if (holds_song(installed)) {
            std::error_code failed;
            const fs::path whole = fs::weakly_canonical(installed, failed);
            return failed ? installed.string() : whole.string();
        }
    }
    return ".";
}

std::string find() {
    // Linux names the running program's file here; elsewhere only the starting folder and
    // the given folders count.
    std::error_code failed;
    const fs::path self = fs::read_symlink("/proc/self/exe", failed);
    return find(failed ? std::string() : self.string());
}

}  // namespace data_folder
