// The capture's output files through out_file: checked first, opened, put in place.
#include "outputs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "ffmpeg.h"

namespace capture {

namespace fs = std::filesystem;

namespace {

// The shortest match is 16 characters: "frame-" (6), six digits and ".png" (4), as in
// frame-000012.png. What lies between is not looked at, so longer numbers and temporary names with
// extra text also count. The length is tested before the last compare, which needs at least four
// characters.
bool is_frame_name(const std::string& name) {
    // frame-NNNNNN.png, also a temporary one left by a run that was killed.
    return name.rfind("frame-", 0) == 0 && name.size() >= 16 && name.compare(name.size() - 4, 4, ".png") == 0;
}

// Borrows the name from the options being checked, so it must not outlive them.
struct named_output {
    const char* option;
    const std::string* name;
};

}  // namespace

bool check_png_folder(const std::string& dir, bool force, std::string& error) {
    std::error_code ec;
    // An existing folder is no error here, so the access test is what finds one that is there but
    // cannot be written.
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir) || access(dir.c_str(), W_OK) != 0) {
        error = "cannot write into the folder \"" + dir + "\": " +
                (ec ? ec.message() : std::string(std::strerror(errno ? errno : ENOTDIR)));
        return false;
    }
    if (force) return true;
    size_t found = 0;
    std::string first;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_frame_name(name)) continue;
        // Folder entries come in no set order; keeping the smallest name makes the message the
        // same each time. Three frames from 0 on read "frame-000000.png and 2 more".
        if (found == 0 || name < first) first = name;
        ++found;
    }
    if (found > 0) {
        error = "the folder \"" + dir + "\" holds frames already (" + first +
                (found > 1 ? " and " + std::to_string(found - 1) + " more" : std::string()) +
                "); give --force to write over them, or another folder";
        return false;
    }
    return true;
}

bool output_set::check(const options& o, std::string& error) {
    const named_output named[] = {{"--polls", &o.polls},   {"--frames", &o.frames}, {"--scenes", &o.scenes},
                                  {"--wav", &o.wav},       {"--video", &o.video},   {"--audio", &o.audio},
                                  {"--thumbnail", &o.thumbnail}};
    // Holds resolved paths, so that two spellings of one file, or a link and its target, compare
    // equal.
    std::vector<std::pair<std::string, const char*>> seen;
    for (const named_output& n : named) {
        if (n.name->empty()) continue;
        std::string final_path;
        out_file::kind how = out_file::kind::file;
        if (!out_file::resolve(*n.name, o.no_clobber, final_path, how, error)) return false;
        // Only an output that resolves to a plain file is compared; one of another kind may share
        // its name with an earlier option.
        if (how == out_file::kind::file)
            for (const auto& [path, option] : seen)
                if (path == final_path) {
                    error = option;
                    error.append(" and ").append(n.option).append(" name the same file \"").append(*n.name).append("\"");
                    return false;
                }
        seen.emplace_back(final_path, n.option);
    }
    // Comes last because it may create the folder: a bad name or a clash among the other outputs
    // returns before that happens.
    if (!o.png_dir.empty() && !check_png_folder(o.png_dir, o.force, error)) return false;
    return true;
}

bool output_set::open(const options& o, std::string& error) {
    // Done for all the names before the first open, so this clean-up runs while none of this run's
    // own temporary files exist yet.
    for (const std::string* name : {&o.polls, &o.frames, &o.scenes, &o.wav, &o.video, &o.audio, &o.thumbnail})
        if (!name->empty())
            for (const std::string& said : out_file::remove_stale(*name)) std::fprintf(stderr, "capture: %s\n", said.c_str());
    // A failure here or further down returns with the earlier outputs still open; discard() is
    // what drops them.
    if (!o.polls.empty() && !polls.open(o.polls, o.no_clobber, error)) return false;
    if (!o.frames.empty() && !frames.open(o.frames, o.no_clobber, error)) return false;
    if (!o.scenes.empty() && !scenes.open(o.scenes, o.no_clobber, error)) return false;
    if (!o.wav.empty() && !wav.open(o.wav, o.no_clobber, error, false, ".wav")) return false;
    // ffmpeg takes the format from the name's ending, which the temporary name keeps.
    std::string video_ending = ".";
    video_ending += ending_of(o.video);
    if (!o.video.empty() && !video.open(o.video, o.no_clobber, error, false, video_ending)) return false;
    std::string audio_ending = ".";
    audio_ending += ending_of(o.audio);
    if (!o.audio.empty() && !audio.open(o.audio, o.no_clobber, error, false, audio_ending)) return false;
    // Opened like the line files, since its bytes also go through write() and not through another
    // program.
    if (!o.thumbnail.empty() && !thumbnail.open(o.thumbnail, o.no_clobber, error)) return false;
    return true;
}

bool output_set::write(out_file::output& f, const void* data, size_t size, std::string& error) {
    return f.write(data, size, error);
}

bool output_set::commit(out_file::output& f, std::string& error) {
    // An output that was not asked for counts as success, so a caller can commit all seven in a
    // loop without looking at the options.
    if (!f.is_open()) return true;
    std::string note;
    if (!f.commit(error, &note)) return false;
    if (!note.empty()) std::fprintf(stderr, "capture: note: %s\n", note.c_str());
    return true;
}

void output_set::discard() {
    // Goes over every output, opened or not, so a new member has to be added here as well as in
    // check() and open().
    for (out_file::output* f : {&polls, &frames, &scenes, &wav, &video, &audio, &thumbnail}) f->discard();
}

}  // namespace capture
