// The picture importer: SDL_image's readers, an area-average resize, libimagequant for the
// palette, and the show's layouts of the ".raw" bytes.
//
// SDL_image is the reader because it reads the pictures people have in one call: PNG of
// every kind (palettes, grey, 16 bits, alpha, through libpng), JPEG (libjpeg-turbo), TGA,
// BMP, GIF and WebP (libwebp), all Debian libraries beside the SDL2 the show already
// needs. Only its file readers and SDL's surface conversion are used: no video, no audio.
#include "picture_import.h"

#include <SDL.h>
#include <SDL_image.h>
#include <libimagequant.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display/vga.h"
#include "file_kind.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace import_picture {

namespace {

// Larger pictures than this are refused before any memory is taken for them.
constexpr uint64_t max_pixels = 1u << 26;

// A surface SDL_image made, freed with the scope.
struct picture_surface {
    explicit picture_surface(SDL_Surface* surface) : s(surface) {}
    ~picture_surface() {
        if (s) SDL_FreeSurface(s);
    }
    picture_surface(const picture_surface&) = delete;
    picture_surface& operator=(const picture_surface&) = delete;
    SDL_Surface* s;
};

// Runs `read` with standard error sent to a temporary file, and gives back what was written
// there, on one line.
template <class Read>
auto quietly(std::string& said, Read read) {
    std::fflush(stderr);
    FILE* catcher = std::tmpfile();
    const int saved = catcher ? dup(2) : -1;
    if (saved >= 0) dup2(fileno(catcher), 2);
    auto result = read();
    if (saved >= 0) {
        std::fflush(stderr);
        dup2(saved, 2);
        ::close(saved);
        std::rewind(catcher);
        char line[512];
        while (std::fgets(line, sizeof line, catcher)) {
            std::string l = line;
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            if (l.empty()) continue;
            if (!said.empty()) said += "; ";
            said += l;
        }
    }
    if (catcher) std::fclose(catcher);
    return result;
}

}  // namespace

uint32_t screen_colour(uint32_t rgb) {
    // The show's display as it opens: its fixed palette and the inverse table every pixel
    // is shown through.
    static const std::unique_ptr<vga> screen = [] {
        auto d = std::make_unique<vga>();
        d->open(320, 200);
        return d;
    }();
    const int32_t* e = screen->palette()[screen->inverse()[reduce565(rgb)]];
    return static_cast<uint32_t>(std::clamp(e[0], 0, 255)) << 16 | static_cast<uint32_t>(std::clamp(e[1], 0, 255)) << 8 |
           static_cast<uint32_t>(std::clamp(e[2], 0, 255));
}

namespace {

int luma(const uint8_t* p) { return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000; }

}  // namespace

bool read_picture(const std::string& path, const std::array<uint8_t, 3>& background, picture& out,
                  std::vector<std::string>& notes, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not a picture file";
        return false;
    }
    // A pipe or a device could keep the reader waiting, or reading, for ever.
    if (!S_ISREG(st.st_mode)) {
        error = "is not a regular file";
        return false;
    }
    // Far above any picture people have; the decoded pixels are limited below.
    constexpr off_t largest_file = off_t{1} << 30;
    if (st.st_size > largest_file) {
        error = "is too large (" + std::to_string(st.st_size >> 20) + " MiB) for a picture file";
        return false;
    }
    std::vector<uint8_t> bytes;
    {
        std::ifstream f(path, std::ios::binary);
        if (!f) {
            error = std::string("cannot be read: ") + std::strerror(errno);
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(f), {});
        if (f.bad()) {
            error = std::string("cannot be read: ") + std::strerror(errno);
            return false;
        }
    }
    return read_picture_bytes(bytes, path, background, out, notes, error);
}

bool read_picture_bytes(const std::vector<uint8_t>& bytes, const std::string& name,
                        const std::array<uint8_t, 3>& background, picture& out, std::vector<std::string>& notes,
                        std::string& error) {
    if (bytes.empty()) {
        error = "is empty";
        return false;
    }
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(64, bytes.size())));
    const size_t got = head.size();
    std::string format = sniffed_format(head.data(), head.size());
    // TGA has no signature: SDL_image knows it by the name's ending.
    const bool tga_name = name.size() > 4 && (name.compare(name.size() - 4, 4, ".tga") == 0 ||
                                              name.compare(name.size() - 4, 4, ".TGA") == 0);
    if (format.empty() && tga_name) format = "a TGA picture";
    if (format.empty() || format.find("picture") == std::string::npos) {
        error = "is not a picture the importer reads (PNG, JPEG, TGA, BMP, GIF, WebP)" +
                (format.empty() ? std::string() : ": it is " + format);
        return false;
    }
    const bool png = format == "a PNG picture";
    // A PNG's header says what the library will have changed: its colour type and depth.
    if (png && got >= 26 && std::memcmp(head.data() + 12, "IHDR", 4) == 0) {
        if (head[25] == 3) notes.push_back("a palette PNG: its colours expanded");
        if (head[24] == 16) notes.push_back("16 bits a channel: taken to 8");
    }

    // The decoders' own complaints (libpng writes its to standard error) become part of
    // the one message.
    std::string said;
    picture_surface loaded(quietly(said, [&] {
        return IMG_LoadTyped_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1,
                                format == "a TGA picture" ? "TGA" : nullptr);
    }));
    if (!loaded.s) {
        error = "is " + format + " that cannot be read (damaged or cut short?): " + SDL_GetError();
        if (!said.empty()) error += " (" + said + ")";
        return false;
    }
    if (static_cast<uint64_t>(loaded.s->w) * static_cast<uint64_t>(loaded.s->h) > max_pixels) {
        error = "is too large (" + std::to_string(loaded.s->w) + " x " + std::to_string(loaded.s->h) + ")";
        return false;
    }
    const bool had_alpha = SDL_ISPIXELFORMAT_ALPHA(loaded.s->format->format) ||
                           (loaded.s->format->palette != nullptr) || SDL_HasColorKey(loaded.s);
    picture_surface rgba(SDL_ConvertSurfaceFormat(loaded.s, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba.s || SDL_LockSurface(rgba.s) != 0) {
        error = std::string("cannot be converted to RGB: ") + SDL_GetError();
        return false;
    }
    out.width = rgba.s->w;
    out.height = rgba.s->h;
    out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
    size_t transparent = 0, part = 0;
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(rgba.s->pixels) + static_cast<size_t>(y) * rgba.s->pitch;
        for (int x = 0; x < out.width; ++x) {
            const uint8_t* p = row + 4 * x;
            uint8_t* o = &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
            const int a = p[3];
            if (a == 0) ++transparent;
            else if (a != 255) ++part;
            for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((p[c] * a + background[c] * (255 - a) + 127) / 255);
        }
    }
    SDL_UnlockSurface(rgba.s);
    if (transparent + part > 0) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%02X%02X%02X", background[0], background[1], background[2]);
        notes.push_back("an alpha channel with " + std::to_string(transparent) + " transparent and " +
                        std::to_string(part) + " partly transparent pixels: flattened onto " + colour +
                        " (--background)");
    } else if (had_alpha && SDL_ISPIXELFORMAT_ALPHA(loaded.s->format->format)) {
        notes.push_back("an alpha channel, fully opaque: dropped");
    }
    out.format = format;
    return true;
}

picture resized(const picture& in, int width, int height) {
    picture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3), in.format};
    const double sx = static_cast<double>(in.width) / width, sy = static_cast<double>(in.height) / height;
    // Each output pixel averages n x n bilinear samples over its footprint.
    const int nx = std::max(1, static_cast<int>(std::ceil(sx))), ny = std::max(1, static_cast<int>(std::ceil(sy)));
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, in.width - 1);
        y = std::clamp(y, 0, in.height - 1);
        return in.rgb[(static_cast<size_t>(y) * in.width + x) * 3 + c];
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int j = 0; j < ny; ++j)
                    for (int i = 0; i < nx; ++i) {
                        const double fx = (x + (i + 0.5) / nx) * sx - 0.5, fy = (y + (j + 0.5) / ny) * sy - 0.5;
                        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
                        const double ax = fx - x0, ay = fy - y0;
                        sum += (at(x0, y0, c) * (1 - ax) + at(x0 + 1, y0, c) * ax) * (1 - ay) +
                               (at(x0, y0 + 1, c) * (1 - ax) + at(x0 + 1, y0 + 1, c) * ax) * ay;
                    }
                out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::clamp(std::lround(sum / (nx * ny)), 0L, 255L));
            }
    return out;
}

std::string palette_text(const std::vector<std::array<uint8_t, 3>>& colours) {
    // Three one-word header lines: both of the show's palette readers pass over them.
    std::string s = "JASC-PAL\n0100\n256\n";
    for (size_t i = 0; i < 256; ++i) {
        const std::array<uint8_t, 3> c = i < colours.size() ? colours[i] : std::array<uint8_t, 3>{0, 0, 0};
        s += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    }
    return s;
}

bool convert(const picture& given, const options& opt, result& out, std::string& error) {
    int w = 320, h = 200;
    if (opt.what != kind::logo) w = h = opt.size != 0 ? opt.size : (opt.what == kind::zoom ? 128 : 256);
    picture in = given;
    if (in.width != w || in.height != h) {
        if (!opt.resize) {
            static const char* names[] = {"a texture", "a zoom picture", "the logo"};
            error = "is " + std::to_string(in.width) + " x " + std::to_string(in.height) + ", and " +
                    names[static_cast<int>(opt.what)] + " here is " + std::to_string(w) + " x " + std::to_string(h) +
                    " (--resize scales it)";
            return false;
        }
        in = resized(in, w, h);
    }
    out.width = w;
    out.height = h;
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> index(n);
    std::vector<std::array<uint8_t, 3>> colours;

    if (opt.what == kind::logo) {
        for (size_t i = 0; i < n; ++i) index[i] = static_cast<uint8_t>(luma(&in.rgb[3 * i]));
        out.colours = 256;
    } else {
        std::vector<uint8_t> rgba(n * 4);
        for (size_t i = 0; i < n; ++i) {
            std::copy_n(&in.rgb[3 * i], 3, &rgba[4 * i]);
            rgba[4 * i + 3] = 255;
        }
        std::unique_ptr<liq_attr, void (*)(liq_attr*)> attr(liq_attr_create(), liq_attr_destroy);
        if (!attr || liq_set_max_colors(attr.get(), opt.colours) != LIQ_OK) {
            error = "the palette cannot be made (libimagequant refused the settings)";
            return false;
        }
        std::unique_ptr<liq_image, void (*)(liq_image*)> image(
            liq_image_create_rgba(attr.get(), rgba.data(), w, h, 0), liq_image_destroy);
        liq_result* res_raw = nullptr;
        if (!image || liq_image_quantize(image.get(), attr.get(), &res_raw) != LIQ_OK) {
            error = "the palette cannot be made (libimagequant failed)";
            return false;
        }
        std::unique_ptr<liq_result, void (*)(liq_result*)> res(res_raw, liq_result_destroy);
        liq_set_dithering_level(res.get(), static_cast<float>(opt.dither));
        if (liq_write_remapped_image(res.get(), image.get(), index.data(), index.size()) != LIQ_OK) {
            error = "the picture cannot be mapped to its palette (libimagequant failed)";
            return false;
        }
        const liq_palette* pal = liq_get_palette(res.get());
        for (unsigned i = 0; i < pal->count; ++i) colours.push_back({pal->entries[i].r, pal->entries[i].g, pal->entries[i].b});
        out.colours = static_cast<int>(pal->count);
        out.pal = palette_text(colours);
    }

    // What the show shows, for the error figures.
    out.shown = {w, h, std::vector<uint8_t>(n * 3), {}};
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) out.shown.rgb[3 * i + c] = opt.what == kind::logo ? index[i] : colours[index[i]][c];
    out.on_screen = {w, h, std::vector<uint8_t>(n * 3), {}};
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* c = &out.shown.rgb[3 * i];
        const uint32_t shown = screen_colour(static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2]);
        for (int k = 0; k < 3; ++k) out.on_screen.rgb[3 * i + k] = static_cast<uint8_t>(shown >> (16 - 8 * k));
    }
    auto error_of = [&](const picture& got, double& mean, int& largest) {
        double sum = 0;
        largest = 0;
        for (size_t i = 0; i < n * 3; ++i) {
            const uint8_t want = opt.what == kind::logo ? static_cast<uint8_t>(luma(&in.rgb[i / 3 * 3])) : in.rgb[i];
            const int d = std::abs(static_cast<int>(got.rgb[i]) - want);
            sum += d;
            largest = std::max(largest, d);
        }
        mean = sum / static_cast<double>(n * 3);
    };
    error_of(out.shown, out.mean_error, out.max_error);
    error_of(out.on_screen, out.screen_mean_error, out.screen_max_error);

    // The file's layout. A 128 x 128 zoom picture is stored with rows and columns
    // exchanged: the show puts file row j, column k at picture column j, row k.
    out.raw.resize(n);
    if (opt.what == kind::zoom && w == 128) {
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) out.raw[static_cast<size_t>(x) * 128 + y] = index[static_cast<size_t>(y) * 128 + x];
    } else {
        out.raw = index;
    }
    return true;
}

}  // namespace import_picture
