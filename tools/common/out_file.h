// Output files of the tools, written whole or not at all. A regular file is written under a
// temporary name in its own folder and renamed over the target once it is whole; a
// symbolic link is followed, so that its target gets the new contents (renamed in the same
// way); a device or FIFO is written directly; nothing else is ever replaced. Every write
// and close is checked, and a failure names the file and the reason.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace out_file {

// How one output reaches its target.
enum class kind {
    file,     // a regular file (new or replaced), through a temporary name
    direct,   // a device or FIFO, written as it stands
};

// Where `target` leads once symbolic links are followed, and how it is written. False with
// `error` (naming `target`) for a folder, a socket, a loop of links, or with `no_clobber`
// a file that exists.
bool resolve(const std::string& target, bool no_clobber, std::string& final_path, kind& how, std::string& error);

// One output being written. open() decides how; path() is where the bytes go meanwhile
// (the temporary name, or the device itself), for writers that open it by name (the sound
// device, ffmpeg); write() appends through the descriptor of its own. commit() puts the
// file in place; anything not committed is removed by the destructor, by discard(), and
// by remove_all_uncommitted() (for the ways out of a process that skip destructors).
class output {
public:
    output() = default;
    output(const output&) = delete;
    output& operator=(const output&) = delete;
    ~output() { discard(); }

    // `ending` goes at the end of the temporary name (".mp4"), for writers that choose the
    // format by the name. With `keep_open` the descriptor stays open for write().
    bool open(const std::string& target, bool no_clobber, std::string& error, bool keep_open = true,
              const std::string& ending = "");
    const std::string& target() const { return target_; }
    const std::string& path() const { return how_ == kind::direct ? final_ : temporary_; }
    bool is_open() const { return open_; }
    bool direct() const { return how_ == kind::direct; }

    // Appends `size` bytes; false with `error` naming the target. After a failure the file
    // still holds every byte of the calls before (a whole record each).
    bool write(const void* data, size_t size, std::string& error);
    // Bytes written through write() so far.
    uint64_t written() const { return written_; }
    // Closes the descriptor (checked) and renames the file over its target. `note` says
    // when another program wrote the target while this one was being made (this file
    // replaces it all the same, whole).
    bool commit(std::string& error, std::string* note = nullptr);
    // Removes the temporary file (nothing happens to a device or to the target).
    void discard();

private:
    std::string target_;
    std::string final_;        // the target with its links followed
    std::string temporary_;
    kind how_ = kind::file;
    bool open_ = false;
    bool no_clobber_ = false;
    int fd_ = -1;
    uint64_t written_ = 0;
    bool existed_ = false;     // the target as it stood at open()
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    int64_t mtime_ns_ = 0;
    size_t registered_ = 0;    // its place in the list remove_all_uncommitted() clears
};

// Removes the temporary files that processes which have ended (killed before they could
// clean up) left beside `target`; returns a line for each ("removed ... left by process
// N, which has ended").
std::vector<std::string> remove_stale(const std::string& target);

// Removes the temporary file of every output not yet committed nor discarded (staged
// files too), and makes no new one after: safe to call at exit, also from an atexit
// handler while writer threads still run.
void remove_all_uncommitted();

// A file written to a temporary name and not yet in place (several outputs that go in
// place together).
struct staged {
    std::string target;
    std::string temporary;   // empty: a device, written already
    std::string final_path;  // the target with its links followed: what the rename replaces
    size_t registered = 0;   // its place in the list remove_all_uncommitted() clears
};

// Writes `bytes` to a new temporary file for `target` (or to the device it names). On
// failure says why in `error` (naming `target`) and leaves nothing behind.
bool stage(const std::string& target, const std::vector<uint8_t>& bytes, staged& out, std::string& error);

// Renames every staged file onto its target; on failure removes what is left of them.
bool commit(std::vector<staged>& files, std::string& error);

// Removes the temporary files (after a failure elsewhere).
void discard(std::vector<staged>& files);

// stage + commit for one file.
bool write(const std::string& target, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace out_file
