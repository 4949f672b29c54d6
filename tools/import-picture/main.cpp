// import-picture IN.png OUT.raw [OUT.pal]: a PNG made into a texture, a zoom picture or the
// grey logo of the show.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "args.h"
#include "out_file.h"
#include "picture_import.h"

int main(int argc, char** argv) {
    import_picture::options opt;
    args::command cmd(
        "import-picture", "[options] IN.png OUT.raw OUT.pal\n--kind logo [options] IN.png OUT.raw",
        "Makes the show's .raw picture and .pal palette from an 8-bit RGB or grey PNG\n"
        "(no alpha, not palettised), the palette chosen by libimagequant.",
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
    cmd.choice("--size", "the picture's size in the file (texture and zoom)", opt.size, {{"256", 256}, {"128", 128}});
    cmd.flag("--resize", "scale a PNG of another size to it (else it is refused)", opt.resize);
    cmd.number("--dither", "D", "0 (none) to 1 (full, the default)", opt.dither, 0, 1);
    cmd.whole("--colours", "N", "palette entries to use, 2..256 (default 256)", opt.colours, 2, 256);
    cmd.alias("--colors", "--colours");
    std::vector<std::string> names;
    if (auto status = cmd.parse(argc, argv, names)) return *status;
    if (names.size() > 3) return cmd.bad("too many arguments");
    names.resize(3);
    const std::string &in = names[0], &raw = names[1], &pal = names[2];
    auto bad = [&cmd](const std::string& message) { return cmd.bad(message); };
    const bool logo = opt.what == import_picture::kind::logo;
    if (logo && opt.size != 0) return bad("--size is for textures and zoom pictures; the logo is 320 x 200");
    if (in.empty() || raw.empty()) return bad("needs an input PNG and an output .raw");
    if (logo && !pal.empty()) return bad("the logo is grey levels and has no palette: give only IN.png OUT.raw");
    if (!logo && pal.empty()) return bad("needs an output .pal after the .raw");

    import_picture::picture picture;
    import_picture::result result;
    std::string error;
    bool ok = false;
    try {
        ok = import_picture::read_png(in, picture, error) && import_picture::convert(picture, opt, result, error);
    } catch (const std::bad_alloc&) {
        error = "is too large to read into memory";
    }
    if (!ok) {
        std::fprintf(stderr, "import-picture: %s: %s\n", in.c_str(), error.c_str());
        return 1;
    }

    std::vector<out_file::staged> files(logo ? 1 : 2);
    bool staged = out_file::stage(raw, result.raw, files[0], error);
    if (staged && !logo) {
        staged = out_file::stage(pal, std::vector<uint8_t>(result.pal.begin(), result.pal.end()), files[1], error);
        if (!staged) files.resize(1);
    } else if (!staged) {
        files.clear();
    }
    if (!staged || !out_file::commit(files, error)) {
        out_file::discard(files);
        std::fprintf(stderr, "import-picture: %s\n", error.c_str());
        return 1;
    }
    std::printf("import-picture: %s (%d x %d) -> %s (%d x %d, %zu bytes)%s%s\n", in.c_str(), picture.width,
                picture.height, raw.c_str(), result.width, result.height, result.raw.size(), logo ? "" : " and ",
                logo ? "" : pal.c_str());
    std::printf("import-picture: %d colours; error against the %spicture: mean %.2f, largest %d (of 255)\n",
                result.colours, picture.width != result.width || picture.height != result.height ? "resized " : "",
                result.mean_error, result.max_error);
    return 0;
}
