// import-picture: a PNG made into the show's ".raw" pictures and ".pal" palettes.
//
// Kinds: a texture (256 x 256 texel indices, or 128 x 128, which the show doubles), a zoom
// picture (128 x 128, stored with rows and columns exchanged, which the show mirrors into
// a seamless 256 x 256 tile; or 256 x 256 in order) and the grey logo (320 x 200 grey
// levels, no palette). Colours are reduced to a palette by libimagequant.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace import_picture {

enum class kind { texture, zoom, logo };

struct options {
    kind what = kind::texture;
    int size = 0;          // texture and zoom: 256 or 128; 0 the kind's default
    bool resize = false;   // scale a picture of another size (else refuse it)
    double dither = 1.0;   // 0 none .. 1 full (Floyd-Steinberg)
    int colours = 256;     // palette entries to use, 2..256
    std::array<uint8_t, 3> background{0, 0, 0};  // what a transparent pixel is flattened onto
};

// An RGB picture, 3 bytes a pixel, rows from the top.
struct picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::string format;   // what the file was: "a PNG picture", "a JPEG picture", ...
};

// Reads a picture file (PNG of any kind, JPEG, TGA, BMP, GIF, WebP) into 8-bit RGB:
// palettes expanded, 16 bits a channel taken to 8, an alpha channel dropped when it is
// fully opaque and otherwise flattened onto `background`. `notes` gets one line for each
// of those changes. On failure says what is wrong (without the file's name).
bool read_picture(const std::string& path, const std::array<uint8_t, 3>& background, picture& out,
                  std::vector<std::string>& notes, std::string& error);
// The same for a picture file's bytes (a texture inside a mesh file); `name` says, by its
// ending, whether it is a TGA (which has no signature).
bool read_picture_bytes(const std::vector<uint8_t>& bytes, const std::string& name,
                        const std::array<uint8_t, 3>& background, picture& out, std::vector<std::string>& notes,
                        std::string& error);

// The picture scaled to width x height (area average down, bilinear up).
picture resized(const picture& in, int width, int height);

struct result {
    std::vector<uint8_t> raw;  // the ".raw" file
    std::string pal;           // the ".pal" file (empty for the logo)
    int width = 0, height = 0; // the picture's size in the file
    int colours = 0;           // palette entries used
    double mean_error = 0;     // per channel, the colours of its own palette against the (resized) input, 0..255
    int max_error = 0;
    double screen_mean_error = 0;  // the same, for the colours the screen shows (the show's fixed palette)
    int screen_max_error = 0;
    picture shown;             // what the show's loader makes of the files, unmirrored
    picture on_screen;         // and what the screen shows of that
};

// The files for `in`. Fails (with the reason) on a wrong size without `resize` or when
// the quantiser fails.
bool convert(const picture& in, const options& opt, result& out, std::string& error);

// The colour (0x00RRGGBB) the screen shows for `rgb`: the entry of the show's fixed palette
// that the display maps it to.
uint32_t screen_colour(uint32_t rgb);

// The ".pal" text of a palette of up to 256 (r, g, b) entries; entries past its end are black.
std::string palette_text(const std::vector<std::array<uint8_t, 3>>& colours);

}  // namespace import_picture
