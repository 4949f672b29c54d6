// The picture importer: libpng's simplified reader, an area-average resize, libimagequant
// for the palette, and the show's layouts of the ".raw" bytes.
#include "picture_import.h"

#include <libimagequant.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace import_picture {

namespace {

// Larger pictures than this are refused before any memory is taken for them.
constexpr uint64_t max_pixels = 1u << 26;

struct png_reader {
    png_image image{};
    png_reader() {
        image.version = PNG_IMAGE_VERSION;
    }
    ~png_reader() { png_image_free(&image); }
};

int luma(const uint8_t* p) { return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000; }

}  // namespace

bool read_png(const std::string& path, picture& out, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not a PNG file";
        return false;
    }
    // A pipe or a device could keep the reader waiting, or reading, for ever.
    if (!S_ISREG(st.st_mode)) {
        error = "is not a regular file";
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    if (st.st_size == 0) {
        error = "is empty";
        return false;
    }
    png_reader r;
    if (!png_image_begin_read_from_file(&r.image, path.c_str())) {
        error = std::string("is not a PNG picture libpng can read: ") + r.image.message;
        return false;
    }
    const png_uint_32 format = r.image.format;
    if (format & PNG_FORMAT_FLAG_COLORMAP) {
        error = "is a palettised PNG; save it as 8-bit RGB (the importer makes the palette)";
        return false;
    }
    if (format & PNG_FORMAT_FLAG_LINEAR) {
        error = "has 16 bits a channel; save it with 8 bits a channel";
        return false;
    }
    if (format & PNG_FORMAT_FLAG_ALPHA) {
        error = "has an alpha channel, and the show has no transparency; flatten it onto a background";
        return false;
    }
    if (static_cast<uint64_t>(r.image.width) * r.image.height > max_pixels) {
        error = "is too large (" + std::to_string(r.image.width) + " x " + std::to_string(r.image.height) + ")";
        return false;
    }
    out.width = static_cast<int>(r.image.width);
    out.height = static_cast<int>(r.image.height);
    r.image.format = PNG_FORMAT_RGB;
    out.rgb.assign(PNG_IMAGE_SIZE(r.image), 0);
    if (!png_image_finish_read(&r.image, nullptr, out.rgb.data(), 0, nullptr)) {
        error = std::string("is damaged or cut short: ") + r.image.message;
        return false;
    }
    return true;
}

picture resized(const picture& in, int width, int height) {
    picture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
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
    out.shown = {w, h, std::vector<uint8_t>(n * 3)};
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) out.shown.rgb[3 * i + c] = opt.what == kind::logo ? index[i] : colours[index[i]][c];
    double sum = 0;
    out.max_error = 0;
    for (size_t i = 0; i < n * 3; ++i) {
        const uint8_t want = opt.what == kind::logo ? static_cast<uint8_t>(luma(&in.rgb[i / 3 * 3])) : in.rgb[i];
        const int d = std::abs(static_cast<int>(out.shown.rgb[i]) - want);
        sum += d;
        out.max_error = std::max(out.max_error, d);
    }
    out.mean_error = sum / static_cast<double>(n * 3);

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
