// docs/formats.md holds whole example files; they are taken from the page as written and
// read with the show's loaders, which must see in them what the page says.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "display/palette_file.h"
#include "display/texture.h"
#include "driver/images.h"
#include "effects/font.h"
#include "geometry/space.h"

namespace {

std::string page() {
    std::ifstream f(FORMATS_DOC, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The example file of the page opened with ```text NAME.
std::string example(const std::string& name) {
    const std::string text = page();
    const std::string fence = "```text " + name + "\n";
    const size_t at = text.find(fence);
    if (at == std::string::npos) return "";
    const size_t from = at + fence.size();
    return text.substr(from, text.find("```", from) - from);
}

std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(FormatsDoc, TetrahedronIsAClosedObjectWoundOutwards) {
    const std::string file = example("tetra.s3d");
    ASSERT_FALSE(file.empty());
    space s;
    EXPECT_EQ(s.read(bytes(file), 1, 1.0).face, -1);
    ASSERT_EQ(s.vertex_count(), 4);
    ASSERT_EQ(s.plane_count(), 4);
    // (b - a) x (c - a) of every face points away from the solid's middle.
    double mx = 0, my = 0, mz = 0;
    for (const vertex& v : s.verts) mx += v.x / 4.0, my += v.y / 4.0, mz += v.z / 4.0;
    for (const plane& f : s.planes) {
        const vertex &a = s.verts[f.a], &b = s.verts[f.b], &c = s.verts[f.c];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
        const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        const double out = nx * ((a.x + b.x + c.x) / 3.0 - mx) + ny * ((a.y + b.y + c.y) / 3.0 - my) +
                           nz * ((a.z + b.z + c.z) / 3.0 - mz);
        EXPECT_GT(out, 0) << "face " << f.a << " " << f.b << " " << f.c;
    }
    // The base's normal as the page works it out, and the apex's texels at T = 131072.
    const plane& base = s.planes[3];
    const vertex &a = s.verts[base.a], &b = s.verts[base.b], &c = s.verts[base.c];
    EXPECT_EQ((b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z), 32000);
    EXPECT_EQ(s.verts[0].u, -200 * 65536);
    EXPECT_EQ(s.verts[0].v, -200 * 65536);
    EXPECT_EQ((s.verts[0].u >> 16) & 255, 56);
}

TEST(FormatsDoc, PinnedTriangleHasItsPositionsAndTexels) {
    const std::string file = example("pinned.s3d");
    ASSERT_FALSE(file.empty());
    space s;
    s.read(bytes(file), 1, 1.0);
    ASSERT_EQ(s.vertex_count(), 3);
    ASSERT_EQ(s.plane_count(), 1);
    const int want[3][5] = {{-100, -100, 0, 0, 0}, {100, -100, 0, 256, 0}, {0, 100, 0, 128, 256}};
    for (int i = 0; i < 3; ++i) {
        const vertex& v = s.verts[i];
        EXPECT_EQ(v.x, want[i][0]);
        EXPECT_EQ(v.y, want[i][1]);
        EXPECT_EQ(v.z, want[i][2]);
        EXPECT_EQ(v.u, want[i][3] << 16);
        EXPECT_EQ(v.v, want[i][4] << 16);
    }
    // It faces the camera: counter-clockwise on the screen, rows counted downward (seen
    // straight on, the screen positions are the x and y).
    const plane& f = s.planes[0];
    const vertex &a = s.verts[f.a], &b = s.verts[f.b], &c = s.verts[f.c];
    EXPECT_GT((c.x - a.x) * (b.y - a.y) - (b.x - a.x) * (c.y - a.y), 0);
}

TEST(FormatsDoc, TinyPaletteReadsAlikeByBothReadersUnlessTheHeaderHasBlanks) {
    const std::string file = example("tiny.pal");
    ASSERT_FALSE(file.empty());
    for (palette_header header : {palette_header::three_lines, palette_header::three_words}) {
        palette_entries colours;
        read_palette(bytes(file), header, colours);
        const int want[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(colours[i][k], i < 4 ? want[i][k] : 0) << i;
    }
    // "made by hand" as the first header line: one line, but three words.
    const std::string blanks = "made by hand" + file.substr(file.find('\n'));
    palette_entries by_lines, by_words;
    read_palette(bytes(blanks), palette_header::three_lines, by_lines);
    read_palette(bytes(blanks), palette_header::three_words, by_words);
    EXPECT_EQ(by_lines[1][0], 255);
    EXPECT_EQ(by_words[0][0], 100);  // the header line "0100" taken as a colour
    EXPECT_EQ(by_words[0][1], 256);
}

TEST(FormatsDoc, TinyPictureAsTextureAndAsZoomPicture) {
    // The page's tiny.raw: byte x / 32 + 4 * (y / 32) at row y, column x.
    std::vector<uint8_t> raw;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) raw.push_back(static_cast<uint8_t>(x / 32 + 4 * (y / 32)));
    // A palette whose colour i is (i, 0, 0), so each picture word shows its index.
    std::string pal = "JASC-PAL\n0100\n256\n";
    for (int i = 0; i < 256; ++i) pal += std::to_string(i) + " 0 0\n";

    const auto tex = make_texture(raw, bytes(pal));
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) ASSERT_EQ(tex->texels[v * 256 + u], u / 64 + 4 * (v / 64)) << u << "," << v;

    std::unique_ptr<uint32_t[]> zoom(palette_image(raw, bytes(pal)));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint32_t index = static_cast<uint32_t>(y / 32 + 4 * (x / 32));
            ASSERT_EQ(zoom[y * 256 + x], index << 16) << x << "," << y;
            ASSERT_EQ(zoom[y * 256 + 255 - x], index << 16);
            ASSERT_EQ(zoom[(255 - y) * 256 + x], index << 16);
        }
}

TEST(FormatsDoc, WordsExampleGivesItsEntries) {
    const std::string file = example("words.txt");
    ASSERT_FALSE(file.empty());
    std::vector<std::string> warnings;
    read_words(bytes(file), warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_STREQ(words[0].text, "");
    EXPECT_STREQ(words[1].text, "");
    EXPECT_STREQ(words[2].text, "my own");
    EXPECT_EQ(words[2].x, 100);
    EXPECT_EQ(words[2].y, 10);
    EXPECT_STREQ(words[3].text, "words here");
    EXPECT_STREQ(words[4].text, "");
    words_reset();
}

}  // namespace
