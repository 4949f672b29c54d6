// Texture blocks: the texel image through `file`, the texture's text palette, pixel
// doubling of 128 x 128 images and the shade table of 256 brightness levels.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "arith.h"
#include "display/vga.h"
#include "platform/system.h"
#include "render/file.h"

namespace {

// Reads whitespace-delimited words and decimal integers from a text stream the way the
// scan formats "%127s" and "%d" do, but with integers wrapping modulo 2^32 instead of
// overflowing. Once a read fails (end of file or a character that cannot start a number)
// every later read fails too, as with a scan stopped at that character.
class text_scanner {
public:
    explicit text_scanner(std::FILE* f) : f_(f) {}

    bool skip_word() {
        if (failed_ || !skip_space()) return fail();
        for (int n = 0; n < 127; ++n) {
            int ch = std::getc(f_);
            if (ch == EOF) break;
            if (std::isspace(ch)) {
                std::ungetc(ch, f_);
                break;
            }
        }
        return true;
    }

    bool read_int(int32_t& out) {
        if (failed_ || !skip_space()) return fail();
        int ch = std::getc(f_);
        bool negative = false;
        if (ch == '-' || ch == '+') {
            negative = ch == '-';
            ch = std::getc(f_);
        }
        if (ch == EOF || !std::isdigit(ch)) {
            if (ch != EOF) std::ungetc(ch, f_);
            return fail();
        }
        uint32_t value = 0;
        while (ch != EOF && std::isdigit(ch)) {
            value = value * 10u + static_cast<uint32_t>(ch - '0');
            ch = std::getc(f_);
        }
        if (ch != EOF) std::ungetc(ch, f_);
        out = static_cast<int32_t>(negative ? 0u - value : value);
        return true;
    }

private:
    bool skip_space() {
        int ch;
        do ch = std::getc(f_);
        while (ch != EOF && std::isspace(ch));
        if (ch == EOF) return false;
        std::ungetc(ch, f_);
        return true;
    }

    bool fail() {
        failed_ = true;
        return false;
    }

    std::FILE* f_;
    bool failed_ = false;
};

// Three header words, then r, g, b of colours 0..255. Entries that cannot be read stay 0.
void read_palette(const char* name, int32_t (&colours)[256][3]) {
    std::FILE* f = std::fopen(name, "r");
    if (f == nullptr) platform::fatal_open(name);
    text_scanner scan(f);
    for (int i = 0; i < 3; ++i) scan.skip_word();
    for (auto& c : colours)
        for (int32_t& k : c)
            if (!scan.read_int(k)) break;
    // A palette that ends early is not an error; one that cannot be read is.
    platform::close_read(f, name);
}

// A 128 x 128 image becomes 256 x 256 by doubling every texel in both directions.
void double_texels(uint8_t* texels) {
    uint8_t small[128 * 128];
    std::memcpy(small, texels, sizeof small);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) texels[y * 256 + x] = small[(y / 2) * 128 + x / 2];
}

// Level L scales a component by L / 128, truncating, then clamps it to 0..255. Components
// come unchecked from the file, so the product wraps like every 32-bit product.
uint32_t scaled(int32_t k, int32_t level) {
    int32_t c = wrap::div(wrap::mul(k, level), 128);
    if (c < 0) c = 0;
    if (c > 255) c = 255;
    return static_cast<uint32_t>(c);
}

}  // namespace

// A data file that cannot be opened ends the program with a message; a short image or
// palette is not an error, and what it does not provide stays 0.
texture* vga::load_texture(const char* image, const char* palette_name) {
    file img(image);
    if (img.handle < 0) platform::fatal_open(image);
    auto tex = std::make_unique<texture>();

    int32_t colours[256][3] = {};
    read_palette(palette_name, colours);

    int32_t n = img.read(tex->texels, sizeof tex->texels);
    if (n < 0) platform::fatal_open(image);   // opened but unreadable, such as a directory
    if (n == 128 * 128) double_texels(tex->texels);

    for (int32_t level = 0; level < 256; ++level)
        for (int32_t c = 0; c < 256; ++c)
            tex->shade[level * 256 + c] = (scaled(colours[c][0], level) << 16) |
                                          (scaled(colours[c][1], level) << 8) |
                                          scaled(colours[c][2], level);
    return tex.release();
}
