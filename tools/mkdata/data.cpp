// The list of the show's files and writing them into a folder.
#include "data.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "effects/font.h"
#include "song.h"

namespace mk {

// Builds the whole set in memory before anything reaches the disk: make_all gathers name and bytes
// pairs in a fixed order, and write_all turns each pair into one file in a folder. Names go
// through one helper, so progress hears a name once its bytes exist; the objects are all made
// before the first of them is named.
std::vector<data_file> make_all(const std::function<void(const std::string&)>& progress) {
    std::vector<data_file> files;
    auto add = [&](data_file f) {
        if (progress) progress(f.name);
        files.push_back(std::move(f));
    };
    add({"hmm.xm", make_song()});
    for (const picture& p : make_pictures()) {
        add({p.name + ".raw", p.image.index});
        if (!p.grey) {
            std::string text = palette_text(p.image.pal);
            add({p.name + ".pal", std::vector<uint8_t>(text.begin(), text.end())});
        }
    }
    for (data_file& f : make_objects()) add(std::move(f));
    add({"font.raw", make_font()});
    const std::string words = words_file_text(default_words);
    add({"words.txt", std::vector<uint8_t>(words.begin(), words.end())});
    return files;
}

bool write_all(const std::vector<data_file>& files, const std::string& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot make folder " + dir + ": " + ec.message();
        return false;
    }
    // Stops at the first file that fails; those written before it stay in the folder.
    for (const data_file& f : files) {
        std::string path = (std::filesystem::path(dir) / f.name).string();
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) {
            error = "cannot write " + path;
            return false;
        }
        bool ok = std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
        // fclose stands left of && so that it runs even after a short write, and its result counts
        // because buffered bytes may only be written then.
        ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace mk
