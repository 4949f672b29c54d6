// The capture's temporary folder in $TMPDIR (else /tmp): the kept video frames, the parts,
// the sound. Its name carries the process ("capture-PID-XXXXXX"), so that a later capture
// can tell the folders of captures that ended without cleaning up (killed, the machine
// stopped) and remove them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// The folder the temporary folders go in.
std::string temp_base();

// Removes the temporary folders in `base` whose process no longer runs; returns what it
// did, one line each ("removed the temporary folder ... of capture process N, which has
// ended (123 MB)").
std::vector<std::string> remove_stale_temp_folders(const std::string& base);

// Bytes free for an ordinary user in the file system holding `folder`; -1 when unknown.
int64_t free_bytes(const std::string& folder);

// "1.1 GB", "512 MB", "40 kB".
std::string size_words(int64_t bytes);

class work_folder {
public:
    work_folder() = default;
    work_folder(const work_folder&) = delete;
    work_folder& operator=(const work_folder&) = delete;

    // Makes the folder (once); false with `error` naming the base folder and the reason.
    // It is removed at exit, also after an error in the middle of the show.
    bool make(std::string& error);
    const std::string& path() const { return path_; }
    bool made() const { return !path_.empty(); }
    // Removes it now; false when something could not be removed.
    bool remove();

private:
    std::string path_;
};

}  // namespace capture
