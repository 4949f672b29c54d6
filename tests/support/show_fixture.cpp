#include "show_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // A file that cannot be opened ends the whole test program here, before a test can run on
    // incomplete data.
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void write_text(const std::string& path, const std::string& text) {
    write_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string palette(int seed) {
    std::string s = "test\npalette\nfile\n";
    for (int i = 0; i < 256; ++i) {
        // The mask keeps each channel within 0 to 255: for seed 2, entry 1 is 87 193 38, the blue
        // being 254 + 40 = 294 less 256.
        int r = (i * 7 + seed * 40) & 255, g = (i * 13 + seed * 90) & 255, b = (255 - i + seed * 20) & 255;
        s += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
    }
    return s;
}

std::vector<unsigned char> pattern(size_t size, int seed) {
    std::vector<unsigned char> v(size);
    // The shifted index changes the pattern every 128 bytes: with seed 0, byte 128 is 384 ^ 1 =
    // 385, stored as 129.
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<unsigned char>((i * (seed + 3)) ^ (i >> 7));
    return v;
}

// A square of two triangles facing the camera, large enough to cover the middle band.
std::string square(int half) {
    // With half = 200 the corners run (-200,-200), (200,-200), (200,200), (-200,200), and the two
    // planes share the diagonal from corner 0 to corner 2.
    std::string h = std::to_string(half), m = std::to_string(-half);
    return "vert " + m + " " + m + " 0\nvert " + h + " " + m + " 0\nvert " + h + " " + h +
           " 0\nvert " + m + " " + h + " 0\nside2 1\nplane 0 1 2\nplane 0 2 3\n";
}

}  // namespace

void write_show_data(const std::string& dir) {
    const char* textures[] = {"texture", "vasara", "sirppi", "pullo", "greets"};
    int seed = 0;
    for (const char* t : textures) {
        write_file(dir + "/" + t + ".raw", pattern(16384, seed));
        write_text(dir + "/" + t + ".pal", palette(seed));
        ++seed;
    }
    // The seed runs on from the loop above, so these two get 5 and 6 and repeat none of the
    // earlier patterns.
    for (const char* z : {"suumi1", "suumi2"}) {
        write_file(dir + "/" + z + ".raw", pattern(16384, seed));
        write_text(dir + "/" + z + ".pal", palette(seed));
        ++seed;
    }
    write_file(dir + "/qrv1.raw", pattern(64000, 9));
    std::vector<unsigned char> font(20480);
    for (size_t i = 0; i < font.size(); ++i) font[i] = static_cast<unsigned char>((i % 12 < 8 && (i / 1024) % 20 < 16) ? 15 : 0);
    write_file(dir + "/font.raw", font);
    write_text(dir + "/object.s3d", square(200));
    write_text(dir + "/vasara.s3d", square(800));
    write_text(dir + "/sirppi.s3d", square(600));
    write_text(dir + "/bottle.s3d", square(1200));
    write_text(dir + "/greets.s3d", square(250));
}

show_fixture::show_fixture() {
    // Must be read before the directory changes, as the destructor returns to it.
    previous_ = std::filesystem::current_path().string();
    write_show_data(dir());
    std::filesystem::current_path(dir());
}

// The folder itself goes after this, once the test has left it.
show_fixture::~show_fixture() { std::filesystem::current_path(previous_); }
