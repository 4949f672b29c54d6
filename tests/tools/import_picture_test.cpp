// import-picture as a program: PNGs written here become ".raw"/".pal" files from which the
// show's own loaders give the picture back, within the error the tool reports; bad PNGs
// and bad outputs fail with one message and leave nothing.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <memory>

#include "display/texture.h"
#include "driver/images.h"
#include "picture_import.h"
#include "tool_run.h"

namespace {

// The reference picture of these tests: 8-bit red, green, blue triples, rows top first with no
// padding, so `rgb` must hold exactly w * h * 3 bytes. The same object is written out as the
// tool's input and later held against what the loaders return.
struct rgb_picture {
    int w, h;
    std::vector<uint8_t> rgb;
    // Points at the three channel bytes of one pixel inside `rgb`. Neither coordinate is checked,
    // so callers stay within 0..w-1 and 0..h-1. In a 256 wide picture, pixel (2, 1) starts at byte
    // (256 + 2) * 3 = 774.
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

// 64 flat blocks of colour: few enough colours for the palette to hold them all.
rgb_picture blocks(int w, int h) {
    rgb_picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The block's number, 0 to 63, counted along the rows of an 8 x 8 grid. At (40, 70) of
            // a 256 x 256 picture it is 2 * 8 + 1 = 17. The multiplication comes before the
            // division so that sizes not divisible by 8, such as 200 x 100, still split into eight
            // parts.
            const int b = (y * 8 / h) * 8 + x * 8 / w;
            uint8_t* q = &p.rgb[(static_cast<size_t>(y) * w + x) * 3];
            // Red alone (b * 4, at most 252) already differs for every block, so no two blocks
            // share a colour. Block 17 gets (68, 204, 117), the last being 629 % 256.
            q[0] = static_cast<uint8_t>(b * 4), q[1] = static_cast<uint8_t>(255 - b * 3), q[2] = static_cast<uint8_t>((b * 37) % 256);
        }
    return p;
}

// A smooth picture of many thousand colours: the palette can only come near it.
rgb_picture gradient(int w, int h) {
    rgb_picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p.rgb[(static_cast<size_t>(y) * w + x) * 3];
            // Red runs 0 to 255 from left to right and green from top to bottom. Dividing by w - 1
            // and h - 1 makes the last column and row reach 255 exactly, and means both sides must
            // be at least 2.
            q[0] = static_cast<uint8_t>(x * 255 / (w - 1)), q[1] = static_cast<uint8_t>(y * 255 / (h - 1));
            // The waves keep blue within 28 to 228, so the cast to a byte cannot wrap.
            q[2] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07));
        }
    return p;
}

// Writes through libpng's simplified API. `format` tells how `pixels` is laid out; `colormap` and
// `entries` matter for the colour-mapped formats only, where `pixels` holds one index per pixel.
// Returns false when libpng reports a failure.
bool write_png(const std::string& path, int w, int h, uint32_t format, const void* pixels,
               const void* colormap = nullptr, int entries = 0) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = format;
    image.colormap_entries = static_cast<png_uint_32>(entries);
    // The first 0 asks libpng not to reduce linear 16-bit input to 8 bits, which the 16-bit case
    // depends on. The second lets it work out the row stride from width and format, so rows must
    // be packed.
    return png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, colormap) != 0;
}

bool write_png(const std::string& path, const rgb_picture& p) {
    return write_png(path, p.w, p.h, PNG_FORMAT_RGB, p.rgb.data());
}

// Reads a whole file as unsigned bytes, the form the show's loaders take for both pictures and
// palettes.
std::vector<uint8_t> bytes(const std::string& path) {
    const std::string s = tool_run::read_text(path);
    return {s.begin(), s.end()};
}

// The mean error the tool reports after `after`: "screen shows it" for what the screen
// shows, "own palette" for the picture's own colours.
double reported_mean(const std::string& out, const char* after = "own palette") {
    // The search for "mean " starts at the label, so a figure printed before it is not picked up.
    // From "own palette: mean 2.31" the result would be 2.31, since atof stops at the first
    // character that is no part of a number. A missing label or figure gives -1, which no real
    // mean can match, so the comparison fails rather than passing by chance.
    const size_t from = out.find(after);
    const size_t at = from == std::string::npos ? from : out.find("mean ", from);
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 5);
}

// A 24-bit TGA, bottom row first as the format has it by default.
void write_tga(const std::string& path, const rgb_picture& p) {
    // The 18 header bytes start as zero, which among other things means no image ID, no colour map
    // and the origin at the bottom left. That origin is why the rows below are written from last
    // to first.
    std::string f(18, '\0');
    // Type 2 is uncompressed true colour.
    f[2] = 2;
    // Sizes are 16-bit, low byte first: a width of 256 is stored as 0 and then 1.
    f[12] = static_cast<char>(p.w & 255), f[13] = static_cast<char>(p.w >> 8);
    f[14] = static_cast<char>(p.h & 255), f[15] = static_cast<char>(p.h >> 8);
    f[16] = 24;
    for (int y = p.h - 1; y >= 0; --y)
        for (int x = 0; x < p.w; ++x)
            for (int c : {2, 1, 0}) f += static_cast<char>(p.at(x, y)[c]);
    tool_run::write_text(path, f);
}

// A JPEG at the best quality, through SDL_image's writer.
bool write_jpeg(const std::string& path, const rgb_picture& p) {
    // The surface borrows the pixels instead of copying them, so `p` must outlive it, and
    // SDL_FreeSurface leaves them alone. The const_cast is there because SDL takes a non-const
    // pointer; saving only reads.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(p.rgb.data()), p.w, p.h, 24, p.w * 3,
                                                        SDL_PIXELFORMAT_RGB24);
    if (!s) return false;
    const bool ok = IMG_SaveJPG(s, path.c_str(), 100) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// Each test gets its own fixture and so its own `dir`, but the cases looped over inside one test
// share it and overwrite each other's files.
class ImportPicture : public ::testing::Test {
protected:
    tool_run::scratch dir;
    tool_run::result import(const std::vector<std::string>& args) { return dir.run(IMPORT_PICTURE, args); }
};

// How a loaded picture compares with the PNG: mean and largest channel difference.
struct difference {
    double mean = 0;
    int max = 0;
};
// `shown(x, y)` returns the loaded colour as a 0xRRGGBB word; its top byte is ignored. Being a
// callback, it lets each test say where its loader puts pixel (x, y). If every red were off by 3
// and the rest exact, mean would be 1 and max 3.
template <class Shown>
difference compare(const rgb_picture& p, Shown shown) {
    difference d;
    double sum = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const uint32_t word = shown(x, y);
            const int got[3] = {int(word >> 16 & 255), int(word >> 8 & 255), int(word & 255)};
            for (int c = 0; c < 3; ++c) {
                const int e = std::abs(got[c] - p.at(x, y)[c]);
                sum += e;
                d.max = std::max(d.max, e);
            }
        }
    d.mean = sum / (p.w * p.h * 3.0);
    return d;
}

// Each picture goes PNG, tool, ".raw" and ".pal", then make_texture, and is compared with the
// original pixels. The error measured here must both stay under the case's limit and agree with
// the figure the tool printed.
TEST_F(ImportPicture, TexturesComeBackThroughTheShowsTextureLoader) {
    struct texture_case {
        const char* what;
        rgb_picture picture;
        std::vector<std::string> options;
        // In channel steps of 0 to 255. Zero demands an exact result, possible for the 64 colours
        // because the palette has room for all of them.
        double mean_at_most;
    };
    const texture_case cases[] = {
        {"64 colours", blocks(256, 256), {}, 0.0},
        {"a gradient", gradient(256, 256), {}, 10.0},
        {"a gradient, no dithering", gradient(256, 256), {"--dither", "0"}, 8.0},
        {"128 x 128, doubled by the show", blocks(128, 128), {"--size", "128"}, 0.0},
    };
    for (const texture_case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_png(dir.at("in.png"), c.picture));
        std::vector<std::string> args = c.options;
        for (const char* a : {"in.png", "t.raw", "t.pal"}) args.push_back(dir.at(a));
        const tool_run::result r = import(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> raw = bytes(dir.at("t.raw"));
        // One palette index per pixel and no header.
        EXPECT_EQ(raw.size(), static_cast<size_t>(c.picture.w * c.picture.h));
        const auto tex = make_texture(raw, bytes(dir.at("t.pal")));
        // Picture widths must divide 256. For the 128 wide case the step is 2, so pixel (5, 3) is
        // looked up at texel column 10, row 6.
        const int step = 256 / c.picture.w;  // texels per picture pixel
        const difference d = compare(c.picture, [&](int x, int y) {
            // A texel is only an index; row 128 of `shade` turns it into the palette's own colour.
            // The exact match asked of the 64 colours holds only if that row leaves colours
            // unchanged.
            return tex->shade[128 * 256 + tex->texels[y * step * 256 + x * step]];
        });
        EXPECT_LE(d.mean, c.mean_at_most);
        EXPECT_NEAR(d.mean, reported_mean(r.out), 0.01) << r.out;
        // The figure said first is what the screen shows, through the show's fixed palette.
        const difference seen = compare(c.picture, [&](int x, int y) {
            return import_picture::screen_colour(tex->shade[128 * 256 + tex->texels[y * step * 256 + x * step]]);
        });
        EXPECT_NEAR(seen.mean, reported_mean(r.out, "screen shows it"), 0.01) << r.out;
        // Strict on purpose: the fixed palette must cost something even where the picture's own
        // palette is exact. It also shows that the two reported figures are not the same one read
        // twice.
        EXPECT_GT(seen.mean, d.mean);
        if (step == 2) {  // every texel of a doubled picture is its pixel's
            // Rounds both coordinates down to even ones. For u = 7, v = 5 the index is 2 * 512 + 6
            // = 1030, which is row 4, column 6.
            for (int v = 0; v < 256; ++v)
                for (int u = 0; u < 256; ++u) ASSERT_EQ(tex->texels[v * 256 + u], tex->texels[v / 2 * 512 + u / 2 * 2]);
        }
    }
}

TEST_F(ImportPicture, ZoomPicturesAndTheLogoComeBackThroughTheImageLoaders) {
    // 128 x 128: the show mirrors it into a seamless tile with the picture at the top left.
    const rgb_picture small = gradient(128, 128);
    ASSERT_TRUE(write_png(dir.at("z.png"), small));
    tool_run::result r = import({"--kind", "zoom", dir.at("z.png"), dir.at("z.raw"), dir.at("z.pal")});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(bytes(dir.at("z.raw")).size(), 16384u);
    // palette_image hands over an array made with new[], so the unique_ptr must be of the array
    // form to release it properly.
    std::unique_ptr<uint32_t[]> tile(palette_image(bytes(dir.at("z.raw")), bytes(dir.at("z.pal"))));
    // The loader reads a 128 x 128 file by columns, as the tiny picture test in
    // formats_doc_test.cpp shows, so the tool has to store it that way. Red rising along x and
    // green along y make swapped axes show up as a large error.
    const difference d = compare(small, [&](int x, int y) { return tile[y * 256 + x]; });
    EXPECT_LE(d.mean, 10.0);
    EXPECT_NEAR(d.mean, reported_mean(r.out), 0.01) << r.out;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // The mirror image of column 10 is column 245, and rows mirror likewise.
            ASSERT_EQ(tile[y * 256 + (255 - x)], tile[y * 256 + x]);
            ASSERT_EQ(tile[(255 - y) * 256 + x], tile[y * 256 + x]);
        }

    // 256 x 256: taken in order.
    const rgb_picture big = blocks(256, 256);
    ASSERT_TRUE(write_png(dir.at("z2.png"), big));
    r = import({"--kind", "zoom", "--size", "256", dir.at("z2.png"), dir.at("z2.raw"), dir.at("z2.pal")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::unique_ptr<uint32_t[]> whole(palette_image(bytes(dir.at("z2.raw")), bytes(dir.at("z2.pal"))));
    // Checking the largest difference rather than the mean means that not even one channel of one
    // pixel may be off.
    EXPECT_EQ(compare(big, [&](int x, int y) { return whole[y * 256 + x]; }).max, 0);

    // The logo: grey levels, exact.
    std::vector<uint8_t> grey(320 * 200);
    // 31 is odd, so i * 31 % 256 passes through all 256 levels in every 256 pixels in a row; the
    // tool's count of levels below relies on this.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 31 % 256);
    ASSERT_TRUE(write_png(dir.at("logo.png"), 320, 200, PNG_FORMAT_GRAY, grey.data()));
    // A logo has a single output, as it needs no palette file.
    r = import({"--kind", "logo", dir.at("logo.png"), dir.at("qrv1.raw")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("256 grey levels"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("colours"), std::string::npos) << r.out;
    std::unique_ptr<uint32_t[]> logo(grey_image(bytes(dir.at("qrv1.raw"))));
    // Multiplying by 0x010101 copies the level into all three channels: 0x1F becomes 0x1F1F1F.
    for (size_t i = 0; i < grey.size(); ++i) ASSERT_EQ(logo[i], grey[i] * 0x010101u) << i;

    // Another size, scaled on request.
    ASSERT_TRUE(write_png(dir.at("wide.png"), gradient(300, 170)));
    r = import({"--resize", dir.at("wide.png"), dir.at("w.raw"), dir.at("w.pal")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes(dir.at("w.raw")).size(), 65536u);
}

// The same 64 blocks are saved in five ways and must come back alike, with the tool naming what it
// found or converted. Only the JPEG may differ, since its compression is lossy.
TEST_F(ImportPicture, PicturesOfEveryKindPeopleHave) {
    const rgb_picture p = blocks(256, 256);
    std::vector<uint8_t> rgba(256 * 256 * 4), deep_alpha(256 * 256 * 4), index(256 * 256), colours;
    std::vector<uint16_t> deep(256 * 256 * 3);
    for (size_t i = 0; i < 256 * 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            rgba[4 * i + c] = p.rgb[3 * i + c];
            // 16 bits a channel, each the 8-bit value repeated: taken back to 8 exactly.
            deep[3 * i + c] = static_cast<uint16_t>(p.rgb[3 * i + c] * 257);
        }
        rgba[4 * i + 3] = 255;
    }
    // A palette PNG of the 64 blocks.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) index[static_cast<size_t>(y) * 256 + x] = static_cast<uint8_t>((y / 32) * 8 + x / 32);
    for (int b = 0; b < 64; ++b) {
        // Palette entry b is taken from the top left pixel of block b: entry 10 comes from (64,
        // 32). This has to number the blocks as `index` does, or the file would show the right
        // shapes in wrong colours.
        const uint8_t* q = p.at((b % 8) * 32, (b / 8) * 32);
        colours.insert(colours.end(), q, q + 3);
    }
    ASSERT_TRUE(write_png(dir.at("opaque-rgba.png"), 256, 256, PNG_FORMAT_RGBA, rgba.data()));
    ASSERT_TRUE(write_png(dir.at("palette.png"), 256, 256, PNG_FORMAT_RGB_COLORMAP, index.data(), colours.data(), 64));
    // libpng's simplified writer takes linear 16-bit values to the file as they are.
    ASSERT_TRUE(write_png(dir.at("16-bit.png"), 256, 256, PNG_FORMAT_LINEAR_RGB, deep.data()));
    write_tga(dir.at("picture.tga"), p);
    ASSERT_TRUE(write_jpeg(dir.at("photo.jpg"), p));

    struct kind_case {
        const char* file;
        const char* says;
        double mean_error;   // through the picture's own palette
    };
    const kind_case cases[] = {
        {"opaque-rgba.png", "fully opaque: dropped", 0},
        {"palette.png", "a palette PNG", 0},
        {"16-bit.png", "16 bits a channel: taken to 8", 0},
        {"picture.tga", "a TGA picture", 0},
        {"photo.jpg", "a JPEG picture", 3},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.file);
        const tool_run::result r = import({dir.at(c.file), dir.at("t.raw"), dir.at("t.pal")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        const auto tex = make_texture(bytes(dir.at("t.raw")), bytes(dir.at("t.pal")));
        const difference d = compare(p, [&](int x, int y) { return tex->shade[128 * 256 + tex->texels[y * 256 + x]]; });
        EXPECT_LE(d.mean, c.mean_error) << r.out;
    }

    // Partly transparent: flattened onto the background asked for, and said so.
    std::vector<uint8_t> veiled(256 * 256 * 4);
    // The clear pixels carry the same red as the opaque ones, so a tool that ignored alpha would
    // show red at texel 10 instead of the background. 128 columns of 256 rows give the 32768
    // transparent pixels expected in the output.
    for (size_t i = 0; i < 256 * 256; ++i) {
        veiled[4 * i + 0] = 200, veiled[4 * i + 1] = 0, veiled[4 * i + 2] = 0;
        veiled[4 * i + 3] = i % 256 < 128 ? 0 : 255;   // the left half clear, the right half red
    }
    ASSERT_TRUE(write_png(dir.at("veiled.png"), 256, 256, PNG_FORMAT_RGBA, veiled.data()));
    // A colour name, a hex triple and a decimal triple; the last two spell the same blue.
    for (const char* bg : {"white", "#0000FF", "0,0,255"}) {
        SCOPED_TRACE(bg);
        const tool_run::result r = import({"--background", bg, dir.at("veiled.png"), dir.at("t.raw"), dir.at("t.pal")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("32768 transparent"), std::string::npos) << r.out;
        const auto tex = make_texture(bytes(dir.at("t.raw")), bytes(dir.at("t.pal")));
        const uint32_t want = std::string(bg) == "white" ? 0xFFFFFFu : 0x0000FFu;
        EXPECT_EQ(tex->shade[128 * 256 + tex->texels[10]] & 0xFFFFFFu, want);
        // Column 200 lies in the opaque half, so its red of 200 (0xC8) must come through whatever
        // the background.
        EXPECT_EQ(tex->shade[128 * 256 + tex->texels[200]] & 0xFFFFFFu, 0xC80000u);
    }

    // Another shape, stretched on request: it says so.
    ASSERT_TRUE(write_png(dir.at("wide.png"), blocks(512, 256)));
    const tool_run::result r = import({"--resize", dir.at("wide.png"), dir.at("t.raw"), dir.at("t.pal")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("stretched 2.00 times as narrow"), std::string::npos) << r.out;
}

TEST_F(ImportPicture, BadPicturesFailWithOneMessageAndWriteNothing) {
    const rgb_picture good = blocks(256, 256);
    ASSERT_TRUE(write_png(dir.at("good.png"), good));
    const std::vector<uint8_t> whole = bytes(dir.at("good.png"));

    tool_run::write_text(dir.at("mesh.png"), "# a cube\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    tool_run::write_text(dir.at("song.png"), std::string("Extended Module: song") + std::string(300, '\0'));
    // The empty substr adds no bytes and only makes the expression a std::string. What is written
    // is the start of a JPEG, FF D8 FF E0, and 20 zeros: enough to be recognised, too little to
    // decode.
    tool_run::write_text(dir.at("truncated.jpg"), tool_run::read_text(dir.at("good.png")).substr(0, 0) + "\xFF\xD8\xFF\xE0" +
                                                      std::string(20, '\0'));
    ASSERT_TRUE(write_png(dir.at("small.png"), blocks(200, 100)));
    tool_run::write_text(dir.at("truncated.png"), std::string(whole.begin(), whole.begin() + whole.size() / 2));
    tool_run::write_text(dir.at("empty.png"), "");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so the
    // tool has to notice the file's kind instead of simply reading it.
    ASSERT_EQ(mkfifo(dir.at("pipe.png").c_str(), 0644), 0);
    tool_run::write_text(dir.at("garbage.png"), std::string(5000, '\x37'));

    struct bad_case {
        const char* in;
        const char* says;
        // Empty means the usual t.raw or t.pal in the scratch folder. A case sets at most one of
        // them.
        std::string raw = "", pal = "";
    };
    const bad_case cases[] = {
        {"missing.png", "No such file"},
        {"empty.png", "is empty"},
        {"pipe.png", "not a regular file"},
        {"garbage.png", "is not a picture"},
        {"mesh.png", "it is a Wavefront OBJ mesh"},
        {"song.png", "it is an XM module"},
        {"truncated.png", "damaged or cut short"},
        {"truncated.jpg", "a JPEG picture that cannot be read"},
        {"small.png", "is 200 x 100, and a texture here is 256 x 256"},
        {"good.png", "cannot write", "/nonexistent-folder/t.raw"},
        // the palette cannot be written: the picture, already made, is not left alone
        {"good.png", "cannot write", "", "/nonexistent-folder/t.pal"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string raw = c.raw.empty() ? dir.at("t.raw") : c.raw;
        const std::string pal = c.pal.empty() ? dir.at("t.pal") : c.pal;
        const tool_run::result r = import({dir.at(c.in), raw, pal});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("import-picture: "), std::string::npos) << r.err;
        // The message must name the file at fault: the input when both outputs are the usual ones,
        // otherwise the output that cannot be written. Joining `raw` and `pal` gives that path
        // because the other is empty.
        EXPECT_NE(r.err.find(c.raw.empty() && c.pal.empty() ? dir.at(c.in) : c.raw + c.pal), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Looks for the names anywhere in a file name, so a leftover such as "t.raw.tmp" would
        // fail too. Running it after every case ties a leftover to the case that made it.
        for (const std::string& f : dir.files())
            EXPECT_TRUE(f.find("t.raw") == std::string::npos && f.find("t.pal") == std::string::npos) << f;
    }
}

TEST_F(ImportPicture, HelpAndBadArguments) {
    const tool_run::result help = import({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: import-picture"), std::string::npos);
    // Status 2 stands for a command line that is refused, against 1 for a file that fails. These
    // inputs need not exist: the arguments have to be turned down before a missing file is
    // reported.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"a.png", "b.raw"}, {"--kind", "logo", "a.png", "b.raw", "c.pal"}, {"--dither", "2", "a", "b", "c"},
             {"--background", "pink", "a", "b", "c"}, {"--background", "1,2", "a", "b", "c"},
             {"--background", "#12345", "a", "b", "c"},
             // the same name for both outputs, or an output that is the input: refused
             {"a.png", "t.raw", "t.raw"}, {"a.png", "a.png", "t.pal"}, {"a.png", "t.raw", "./a.png"},
             {"--kind", "logo", "a.png", "a.png"}}) {
        const tool_run::result r = import(args);
        EXPECT_EQ(r.status, 2) << r.err;
    }
    // One file under two names is the same file too; nothing is written.
    ASSERT_TRUE(write_png(dir.at("in.png"), blocks(256, 256)));
    // The names differ, so comparing paths as text would miss this; writing the palette through
    // the link would overwrite the input picture. Its contents are kept beforehand to show that it
    // was left untouched.
    ASSERT_EQ(symlink(dir.at("in.png").c_str(), dir.at("link.pal").c_str()), 0);
    const std::string before = tool_run::read_text(dir.at("in.png"));
    const tool_run::result r = import({dir.at("in.png"), dir.at("t.raw"), dir.at("link.pal")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(tool_run::read_text(dir.at("in.png")), before);
    EXPECT_FALSE(std::filesystem::exists(dir.at("t.raw")));
}

}  // namespace
