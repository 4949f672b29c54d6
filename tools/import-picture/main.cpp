// import-picture IN.png OUT.raw [OUT.pal]: a PNG made into a texture, a zoom picture or the
// grey logo of the show.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "arg_number.h"
#include "out_file.h"
#include "picture_import.h"

namespace {

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: import-picture [options] IN.png OUT.raw OUT.pal\n"
                 "       import-picture --kind logo [options] IN.png OUT.raw\n"
                 "Makes the show's .raw picture and .pal palette from an 8-bit RGB or grey PNG\n"
                 "(no alpha, not palettised), the palette chosen by libimagequant.\n"
                 "  --kind texture  a texture of a 3D object (default): 256 x 256, or 128 x 128\n"
                 "                  with --size 128 (the show doubles it)\n"
                 "  --kind zoom     a zoom background: 128 x 128 (default), which the show mirrors\n"
                 "                  into a seamless 256 x 256 tile, or 256 x 256 with --size 256\n"
                 "  --kind logo     the grey logo of the last scene: 320 x 200 grey levels, no .pal\n"
                 "  --size 256|128  the picture's size in the file (texture and zoom)\n"
                 "  --resize        scale a PNG of another size to it (else it is refused)\n"
                 "  --dither D      0 (none) to 1 (full, the default)\n"
                 "  --colours N     palette entries to use, 2..256 (default 256)\n"
                 "  --help          this text\n"
                 "Exit status: 0 written, 1 the input or an output failed (nothing is written), 2 bad\n"
                 "arguments.\n");
}

}  // namespace

int main(int argc, char** argv) {
    import_picture::options opt;
    std::string in, raw, pal;
    auto bad = [](const std::string& message) {
        std::fprintf(stderr, "import-picture: %s\nTry 'import-picture --help'.\n", message.c_str());
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        double d = 0;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--kind") {
            ++i;
            if (v && !std::strcmp(v, "texture")) opt.what = import_picture::kind::texture;
            else if (v && !std::strcmp(v, "zoom")) opt.what = import_picture::kind::zoom;
            else if (v && !std::strcmp(v, "logo")) opt.what = import_picture::kind::logo;
            else return bad("--kind needs texture, zoom or logo");
        } else if (a == "--size") {
            ++i;
            if (v && !std::strcmp(v, "256")) opt.size = 256;
            else if (v && !std::strcmp(v, "128")) opt.size = 128;
            else return bad("--size needs 256 or 128");
        } else if (a == "--resize") {
            opt.resize = true;
        } else if (a == "--dither") {
            ++i;
            if (!v || !arg_number(v, d) || !(d >= 0 && d <= 1)) return bad("--dither needs a number from 0 to 1");
            opt.dither = d;
        } else if (a == "--colours" || a == "--colors") {
            ++i;
            if (!v || !arg_number(v, d) || !(d >= 2 && d <= 256) || d != static_cast<int>(d))
                return bad("--colours needs a whole number from 2 to 256");
            opt.colours = static_cast<int>(d);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return bad("unknown option '" + a + "'");
        } else if (in.empty()) {
            in = a;
        } else if (raw.empty()) {
            raw = a;
        } else if (pal.empty()) {
            pal = a;
        } else {
            return bad("too many arguments");
        }
    }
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
