// import-picture IN OUT.raw [OUT.pal]: a picture (PNG, JPEG, TGA, BMP, GIF, WebP) made into
// a texture, a zoom picture or the grey logo of the show.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <array>
#include <vector>

#include "args.h"
#include "out_file.h"
#include "picture_import.h"
#include "same_file.h"

namespace {

// "#RRGGBB", "RRGGBB", "R,G,B" (0..255 each), "black" or "white".
bool read_colour(const char* text, std::array<uint8_t, 3>& out) {
    // Each accepted form returns at once, and out is written only on success, so refused text
    // leaves the caller's colour as it was.
    const std::string t = text;
    if (t == "black") return out = {0, 0, 0}, true;
    if (t == "white") return out = {255, 255, 255}, true;
    // Six hex digits are tried before the decimal form, with or without the "#": "102030" is read
    // as hex and gives 16, 32, 48.
    const std::string hex = !t.empty() && t[0] == '#' ? t.substr(1) : t;
    // The length and digit test comes first because strtoul alone would also take a sign, a "0x"
    // or trailing text.
    if (hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
        // Each cast keeps the low 8 bits: for FF8000 the shifts leave FF, FF80 and FF8000, which
        // become 255, 128 and 0.
        out = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        return true;
    }
    int r = 0, g = 0, b = 0, used = 0;
    // %n stores how many characters were read and is not counted in the 3. The test of text[used]
    // then refuses a tail such as "1,2,3x"; it runs only after all three numbers matched, so used
    // is set. The range test must precede the casts below, where 256 would turn into 0.
    if (std::sscanf(text, "%d,%d,%d%n", &r, &g, &b, &used) == 3 && text[used] == 0 && r >= 0 && r <= 255 &&
        g >= 0 && g <= 255 && b >= 0 && b <= 255) {
        out = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    import_picture::options opt;
    args::command cmd(
        "import-picture", "[options] IN OUT.raw OUT.pal\n--kind logo [options] IN OUT.raw",
        "Makes the show's .raw picture and .pal palette from a picture: PNG of any kind,\n"
        "JPEG, TGA, BMP, GIF or WebP. Palettes are expanded, 16 bits a channel taken to\n"
        "8, an opaque alpha channel dropped and any other flattened onto --background;\n"
        "the palette is chosen by libimagequant.",
        "Exit status:\n"
        "  0  written\n"
        "  1  the input or an output failed (nothing is written)\n"
        "  2  bad arguments");
    cmd.choice("--kind",
               "texture: a texture of a 3D object (default), 256 x 256, or\n"
               "128 x 128 with --size 128 (the show doubles it);\n"
               "zoom: a zoom background, 128 x 128 (default), which the show\n"
               "mirrors into a seamless 256 x 256 tile, or 256 x 256 with\n"
               "--size 256; logo: the grey logo of the last scene, 320 x 200\n"
               "grey levels, no .pal",
               opt.what,
               {{"texture", import_picture::kind::texture},
                {"zoom", import_picture::kind::zoom},
                {"logo", import_picture::kind::logo}});
    // Neither choice is 0, so 0 can mean "not given": convert then takes 128 for a zoom picture
    // and 256 for a texture.
    cmd.choice("--size", "the picture's size in the file (texture and zoom)", opt.size, {{"256", 256}, {"128", 128}});
    cmd.flag("--resize",
             "scale a picture of another size to it (else it is refused);\n"
             "one of another shape is stretched, and it says so",
             opt.resize);
    cmd.custom(
        "--background", "C",
        "what transparent pixels are flattened onto: #RRGGBB, R,G,B,\n"
        "black (the default) or white",
        [&opt](const std::string& v) { return read_colour(v.c_str(), opt.background); },
        "--background needs a colour: #RRGGBB, R,G,B, black or white");
    cmd.number("--dither", "D", "0 (none) to 1 (full, the default)", opt.dither, 0, 1);
    // The upper limit keeps every palette index within the one byte a pixel has in the .raw. The
    // .pal still lists 256 entries, the unused ones black.
    cmd.whole("--colours", "N", "palette entries to use, 2..256 (default 256)", opt.colours, 2, 256);
    cmd.alias("--colors", "--colours");
    std::vector<std::string> names;
    if (auto status = cmd.parse(argc, argv, names)) return *status;
    // This has to come before the resize, which would silently drop a fourth name.
    if (names.size() > 3) return cmd.bad("too many arguments");
    // Missing names become empty strings, so the three references below are valid and the checks
    // can test for empty. They are bound after the resize, which may move the strings.
    names.resize(3);
    const std::string &in = names[0], &raw = names[1], &pal = names[2];
    auto bad = [&cmd](const std::string& message) { return cmd.bad(message); };
    const bool logo = opt.what == import_picture::kind::logo;
    if (logo && opt.size != 0) return bad("--size is for textures and zoom pictures; the logo is 320 x 200");
    if (in.empty() || raw.empty()) return bad("needs an input PNG and an output .raw");
    if (logo && !pal.empty()) return bad("the logo is grey levels and has no palette: give only IN.png OUT.raw");
    if (!logo && pal.empty()) return bad("needs an output .pal after the .raw");
    // Checked before anything is read or written, so a slip in the names cannot replace the source
    // picture. The logo skips the palette name, which is empty there.
    if (same_file(in, raw) || (!logo && same_file(in, pal)))
        return bad("an output is the input picture '" + in + "': give other names for the outputs");
    if (!logo && same_file(raw, pal)) return bad("the .raw and the .pal are the same file '" + raw + "'");

    import_picture::picture picture;
    import_picture::result result;
    std::vector<std::string> notes;
    std::string error;
    bool ok = false;
    try {
        // convert runs only when the read succeeded, so error holds the message of the first step
        // that failed.
        ok = import_picture::read_picture(in, opt.background, picture, notes, error) &&
             import_picture::convert(picture, opt, result, error);
    } catch (const std::bad_alloc&) {
        // ok is still false here, so this takes the same exit as any other failure. The message
        // has no subject because the file's name is printed in front of it.
        error = "is too large to read into memory";
    }
    if (!ok) {
        std::fprintf(stderr, "import-picture: %s: %s\n", in.c_str(), error.c_str());
        return 1;
    }

    std::vector<out_file::staged> files(logo ? 1 : 2);
    // Both outputs are staged before either is committed, so a palette that cannot be staged stops
    // the .raw too.
    bool staged = out_file::stage(raw, result.raw, files[0], error);
    if (staged && !logo) {
        staged = out_file::stage(pal, std::vector<uint8_t>(result.pal.begin(), result.pal.end()), files[1], error);
        // Only the .raw was staged, so the palette's entry is dropped before the discard below.
        if (!staged) files.resize(1);
    } else if (!staged) {
        files.clear();
    }
    if (!staged || !out_file::commit(files, error)) {
        out_file::discard(files);
        std::fprintf(stderr, "import-picture: %s\n", error.c_str());
        return 1;
    }
    std::printf("import-picture: %s (%s, %d x %d) -> %s (%d x %d, %zu bytes)%s%s\n", in.c_str(),
                picture.format.c_str(), picture.width, picture.height, raw.c_str(), result.width, result.height,
                result.raw.size(), logo ? "" : " and ", logo ? "" : pal.c_str());
    for (const std::string& note : notes) std::printf("import-picture: %s\n", note.c_str());
    // convert scales a copy of its own, so picture still has the source's size.
    const bool resized = picture.width != result.width || picture.height != result.height;
    if (resized) {
        // Another shape is stretched to the file's: say by how much.
        const double sx = static_cast<double>(result.width) / picture.width;
        const double sy = static_cast<double>(result.height) / picture.height;
        // Either ratio may be the larger, so both are tested. A 640 x 480 source made 256 x 256
        // has sx 0.4 and sy 0.533, reported as 1.33 times as narrow; 257 x 256 gives 1.004 and
        // counts as its shape kept.
        if (sx / sy > 1.01 || sy / sx > 1.01)
            std::printf("import-picture: resized from %d x %d, stretched %.2f times as %s as high\n", picture.width,
                        picture.height, sx > sy ? sx / sy : sy / sx, sx > sy ? "wide" : "narrow");
        else
            std::printf("import-picture: resized from %d x %d, its shape kept\n", picture.width, picture.height);
    }
    // Neither branch ends the line; the error figures below complete it.
    if (logo)
        std::printf("import-picture: 256 grey levels; ");
    else
        std::printf("import-picture: %d colour%s in its palette; ", result.colours, result.colours == 1 ? "" : "s");
    // Both pairs of figures compare with the picture after any resize, not with the source. For
    // the logo the second pair is 0, since its grey levels are measured against the same luma they
    // were made from.
    std::printf("error against the %spicture as the screen shows it (the show's fixed palette): mean %.2f, "
                "largest %d (of 255); through its own %s: mean %.2f, largest %d\n",
                resized ? "resized " : "", result.screen_mean_error, result.screen_max_error,
                logo ? "grey levels" : "palette", result.mean_error, result.max_error);
    return 0;
}
