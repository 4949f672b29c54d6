// ffmpeg's arguments for the video output: codecs, presets, the encode and join commands.
// The processes themselves are started in child_process.cpp (child_process_windows.cpp).
#include "ffmpeg.h"

#include <cctype>
#include <cstring>

namespace capture {

std::string ending_of(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot + 1 == file.size() || dot == (slash == std::string::npos ? 0 : slash + 1))
        return "";
    std::string e = file.substr(dot + 1);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

namespace {

// ffmpeg reads a name with a colon as "protocol:rest"; "file:" keeps every name a file.
std::string as_file(const std::string& name) { return "file:" + name; }

// Defaults for an upload to a video site, which encodes the file again: quality well above
// what it keeps, at a speed that lets the parallel export of the whole show stay short.
const codec_info codecs[] = {
    {"h264", "libx264", 51, 16, "superfast", -1},
    {"h265", "libx265", 51, 20, "fast", -1},
    {"vp9", "libvpx-vp9", 63, 24, "5", 8},
    {"av1", "libsvtav1", 63, 26, "8", 13},
    {"ffv1", "ffv1", 0, 0, "", 0},
    {"gif", "gif", 0, 0, "", 0},
};

const char* const x264_presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                    "medium", "slow", "slower", "veryslow", "placebo"};

bool named(const codec_info* c, const char* name) { return c && std::strcmp(c->name, name) == 0; }

bool mp4_family(const std::string& ending) { return ending == "mp4" || ending == "m4v" || ending == "mov"; }

void add(std::vector<std::string>& a, std::initializer_list<std::string> more) {
    a.insert(a.end(), more.begin(), more.end());
}

}  // namespace

const codec_info* find_codec(const std::string& name) {
    for (const codec_info& c : codecs)
        if (name == c.name) return &c;
    return nullptr;
}

bool valid_preset(const codec_info& codec, const std::string& preset) {
    if (codec.preset_max < 0) {
        for (const char* p : x264_presets)
            if (preset == p) return true;
        return false;
    }
    if (preset.empty() || preset.size() > 2) return false;
    int v = 0;
    for (char c : preset) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return v <= codec.preset_max;
}

const codec_info* default_codec(const std::string& ending) {
    if (mp4_family(ending) || ending == "mkv") return find_codec("h264");
    if (ending == "webm") return find_codec("vp9");
    if (ending == "gif") return find_codec("gif");
    return nullptr;
}

bool takes_yuv420(const codec_info* codec) { return codec && !named(codec, "ffv1") && !named(codec, "gif"); }

std::vector<std::string> encode_args(const encoding& e, const std::string& out) {
    const codec_info* c = e.codec;
    // The frames' colours are BT.709 limited range, as HD players expect, and tagged so.
    // Chroma is the average of each 2 x 2 block: sited at its centre.
    const std::vector<std::string> bt709 = {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                            "-color_range", "tv", "-chroma_sample_location", "center"};
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo"};
    if (takes_yuv420(c)) {
        add(a, {"-pix_fmt", "yuv420p"});
        a.insert(a.end(), bt709.begin(), bt709.end());
    } else {
        add(a, {"-pix_fmt", "rgb24"});
    }
    add(a, {"-video_size", std::to_string(e.w) + "x" + std::to_string(e.h), "-framerate", std::to_string(e.fps),
            "-i", "pipe:0", "-an"});
    if (c) {
        const std::string crf = std::to_string(e.crf >= 0 ? e.crf : c->default_crf);
        const std::string preset = e.preset.empty() ? c->default_preset : e.preset;
        add(a, {"-c:v", c->encoder});
        if (named(c, "ffv1")) {
            // Every frame a key frame, checksummed slices, the RGB values kept as they are.
            add(a, {"-level", "3", "-g", "1", "-slices", "4", "-slicecrc", "1", "-pix_fmt", "bgr0"});
        } else if (named(c, "gif")) {
            // One palette for the whole clip, made from every frame; no dithering, so the
            // show's flat colours stay flat.
            add(a, {"-vf", "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none"});
        } else {
            add(a, {"-pix_fmt", "yuv420p"});
            a.insert(a.end(), bt709.begin(), bt709.end());
            if (named(c, "h264")) add(a, {"-preset", preset, "-crf", crf, "-profile:v", "high"});
            else if (named(c, "h265")) add(a, {"-preset", preset, "-crf", crf, "-x265-params", "log-level=error"});
            else if (named(c, "vp9")) add(a, {"-crf", crf, "-b:v", "0", "-deadline", "good", "-cpu-used", preset, "-row-mt", "1"});
            else add(a, {"-preset", preset, "-crf", crf});
        }
        if (e.key_interval > 0 && takes_yuv420(c)) add(a, {"-g", std::to_string(e.key_interval)});
        if (e.threads > 0) add(a, {"-threads", std::to_string(e.threads)});
    }
    a.push_back(as_file(out));
    return a;
}

bool sound_codec(const std::string& out, bool lossless, std::vector<std::string>& args, std::string& ending) {
    const std::string e = ending_of(out);
    if (lossless) {
        args = {"-c:a", "flac"};
        ending = "flac";
    } else if (e == "webm") {
        args = {"-c:a", "libopus", "-b:a", "256k"};
        ending = "ogg";
    } else if (mp4_family(e) || e == "mkv") {
        // The fast coder: several times quicker than the default, transparent at this rate.
        args = {"-c:a", "aac", "-aac_coder", "fast", "-b:a", "320k"};
        ending = "m4a";
    } else {
        return false;
    }
    return true;
}

std::vector<std::string> join_args(const std::string& list, const std::string& sound, const std::string& out,
                                   const codec_info* codec, const std::string& metadata) {
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-y", "-nostdin",
                                  "-f", "concat", "-safe", "0", "-i", as_file(list)};
    if (!sound.empty()) add(a, {"-i", as_file(sound)});
    if (!metadata.empty()) add(a, {"-i", as_file(metadata)});
    add(a, {"-map", "0:v:0"});
    if (!sound.empty()) add(a, {"-map", "1:a:0"});
    add(a, {"-c:v", "copy"});
    const std::string ending = ending_of(out);
    if (!sound.empty() && ending_of(sound) != "wav") add(a, {"-c:a", "copy"});
    if (named(codec, "h265") && mp4_family(ending)) add(a, {"-tag:v", "hvc1"});
    if (takes_yuv420(codec))
        add(a, {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
                "-chroma_sample_location", "center"});
    if (!metadata.empty()) {
        const std::string m = sound.empty() ? "1" : "2";
        add(a, {"-map_metadata", m, "-map_chapters", m});
    }
    // The index at the front, so that playing starts before the whole file is there; no
    // edit lists, which upload guidance advises against.
    if (mp4_family(ending)) add(a, {"-movflags", "+faststart", "-use_editlist", "0"});
    a.push_back(as_file(out));
    return a;
}

std::string metadata_text(const std::string& title, const std::vector<chapter>& chapters, int64_t end_ms) {
    // Special characters of the format are escaped with a backslash.
    auto escaped = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
            out += c;
        }
        return out;
    };
    std::string text = ";FFMETADATA1\ntitle=" + escaped(title) + "\n";
    for (size_t i = 0; i < chapters.size(); ++i) {
        const int64_t end = i + 1 < chapters.size() ? chapters[i + 1].start_ms : end_ms;
        if (end <= chapters[i].start_ms) continue;
        text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(chapters[i].start_ms) +
                "\nEND=" + std::to_string(end) + "\ntitle=" + escaped(chapters[i].title) + "\n";
    }
    return text;
}

std::string concat_line(const std::string& file) {
    // Inside single quotes everything stands as it is but the quote: close, escape, reopen.
    std::string line = "file '";
    for (char c : file) {
        if (c == '\'') line += "'\\''";
        else line += c;
    }
    return line + "'\n";
}

std::string part_ending(const codec_info* codec, const std::string& final_ending) {
    if (!codec) return final_ending;
    // MP4 parts keep the frame times of codecs that reorder frames exact across a join;
    // NUT keeps the exact rate for the others.
    if (named(codec, "h264") || named(codec, "h265") || named(codec, "av1")) return "mp4";
    return "nut";
}

}  // namespace capture
