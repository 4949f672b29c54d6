// The ".s3d" reader: line pieces of the 120-character buffer, keyword matching, numbers
// shared between "vert" and "plane" lines, the setting lines, line ends, and the report of
// faces that name missing vertices.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/space.h"

namespace {

class S3dLoader : public testing::Test {
protected:
    // Reads `content` into `s` as the bytes of an object file.
    object_report load(space& s, const std::string& content, double scale = 1.0, int32_t tag = 1) {
        const std::vector<uint8_t> bytes(content.begin(), content.end());
        return s.read(bytes, tag, scale);
    }
};

void expect_position(const vertex& v, int32_t x, int32_t y, int32_t z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

void expect_corners(const plane& f, int32_t a, int32_t b, int32_t c) {
    EXPECT_EQ(f.a, a);
    EXPECT_EQ(f.b, b);
    EXPECT_EQ(f.c, c);
}

}  // namespace

TEST_F(S3dLoader, VertLinesScaleAndOffsetPositionButNotTexture) {
    space s;
    load(s, "vert 1 2 3\ncam 10 0 0\nvert 1 2 3\n", 4.0, 7);
    ASSERT_EQ(s.vertex_count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.get_vertex(i).u, 196608);
        EXPECT_EQ(s.get_vertex(i).v, 327680);
        EXPECT_EQ(s.get_vertex(i).tag, 7);
    }
    expect_position(s.get_vertex(0), 4, 8, 12);
    expect_position(s.get_vertex(1), 44, 8, 12);
}

TEST_F(S3dLoader, ScaleTruncatesTowardZero) {
    space s;
    load(s, "vert 5 0 -5\nvert 7 1 -7\n", 0.6);
    expect_position(s.get_vertex(0), 3, 0, -3);
    expect_position(s.get_vertex(1), 4, 0, -4);
}

TEST_F(S3dLoader, TextureScaleAndWrappingCoordinates) {
    space s;
    load(s, "txt_scale 32768\nvert 1 2 3\ntxt_scale 0\nvert 1 2 3\n"
            "txt_scale 65536\nvert 40000 0 0\n");
    EXPECT_EQ(s.get_vertex(0).u, 98304);
    EXPECT_EQ(s.get_vertex(0).v, 163840);
    EXPECT_EQ(s.get_vertex(1).u, 0);
    EXPECT_EQ(s.get_vertex(1).v, 0);
    EXPECT_EQ(s.get_vertex(2).u, static_cast<int32_t>(40000u * 65536u));  // wraps
}

TEST_F(S3dLoader, PlaneLinesFollowTheSideSwitchesAndTheBase) {
    struct case_ {
        const char* settings;
        int faces;
    };
    const case_ cases[] = {{"", 1}, {"side2 1\n", 2}, {"side1 0\nside2 1\n", 1}, {"side1 0\n", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        space s;
        for (int i = 0; i < 10; ++i) s.add_vertex(vertex(i, 0, 0));
        load(s, std::string(c.settings) + "plane 0 1 2\nvert 0 0 0\nvert 0 0 0\nvert 0 0 0\n", 1.0, 3);
        ASSERT_EQ(s.plane_count(), c.faces);
        EXPECT_EQ(s.vertex_count(), 13);
        const bool front = c.settings[0] == '\0' || std::string(c.settings) == "side2 1\n";
        if (c.faces > 0) {
            if (front) expect_corners(s.get_plane(0), 10, 11, 12);
            else expect_corners(s.get_plane(0), 12, 11, 10);
            EXPECT_EQ(s.get_plane(0).tag, 3);
            EXPECT_EQ(s.get_plane(0).tex, nullptr);  // default_tex, here none
        }
        if (c.faces == 2) expect_corners(s.get_plane(1), 12, 11, 10);
    }
}

TEST_F(S3dLoader, KeywordsIgnoreCaseButNeedTheSpace) {
    space s;
    load(s,
         "VERT 1 0 0\n"
         "Vert 2 0 0\n"
         " vert 3 0 0\n"    // begins with a space: empty keyword
         "vert\t4 0 0\n"    // a tab does not separate
         "vert\n"           // keyword alone, line end included
         "vertex 5 0 0\n"
         "# vert 6 0 0\n"
         "\n"
         "PLANE 0 1 0\n");
    ASSERT_EQ(s.vertex_count(), 2);
    EXPECT_EQ(s.get_vertex(0).x, 1);
    EXPECT_EQ(s.get_vertex(1).x, 2);
    EXPECT_EQ(s.plane_count(), 1);
}

TEST_F(S3dLoader, MissingNumbersKeepThoseOfTheLastVertOrPlaneLine) {
    space s;
    load(s,
         "vert 1 2 3\n"
         "plane 4 5 6\n"
         "vert 7 8\n"          // z from the plane line
         "plane 9\n"           // j, k from the vert line before
         "vert 10 x 11\n"      // scanning stops at x
         "side2 none\n"        // setting unchanged
         "plane 0 1 2 junk\n");
    expect_position(s.get_vertex(1), 7, 8, 6);
    expect_corners(s.get_plane(1), 9, 8, 6);
    expect_position(s.get_vertex(2), 10, 8, 6);
    EXPECT_EQ(s.plane_count(), 3);  // side2 stayed 0
}

TEST_F(S3dLoader, FirstLineNumbersStartAtZero) {
    space s;
    load(s, "vert 5\nplane\n");  // "plane" alone has no space: ignored
    expect_position(s.get_vertex(0), 5, 0, 0);
    EXPECT_EQ(s.plane_count(), 0);
}

TEST_F(S3dLoader, LongLinesAreReadInPiecesOf119Characters) {
    std::string first = "vert 1 2 3";
    first.resize(119, ' ');
    const std::string line130 = first + "vert 7 8 9 ";
    ASSERT_EQ(line130.size(), 130u);
    std::string line118 = "vert 4 5 6";
    line118.resize(108, ' ');
    line118 += "vert 9 9 9";
    ASSERT_EQ(line118.size(), 118u);

    space s;
    load(s, line130 + "\n" + line118 + "\n");
    ASSERT_EQ(s.vertex_count(), 3);
    expect_position(s.get_vertex(0), 1, 2, 3);
    expect_position(s.get_vertex(1), 7, 8, 9);
    expect_position(s.get_vertex(2), 4, 5, 6);
}

TEST_F(S3dLoader, CrLfFileLoadsLikeLfFile) {
    std::string piece = "vert 1 2 3";
    piece.resize(119, ' ');
    std::string full = "vert 4 5 6";
    full.resize(118, ' ');
    const std::string lines[] = {"side2 1", "cam 1 1 1", piece + "vert 7 8 9 ", full, "vert 1 2",
                                 "vert\r", "plane 0 1 2"};
    std::string lf, crlf;
    for (const auto& l : lines) {
        lf += l + "\n";
        crlf += l + "\r\n";
    }
    space a, b;
    load(a, lf);
    load(b, crlf);
    ASSERT_EQ(a.vertex_count(), 4);
    ASSERT_EQ(b.vertex_count(), a.vertex_count());
    ASSERT_EQ(b.plane_count(), a.plane_count());
    for (int i = 0; i < a.vertex_count(); ++i) {
        expect_position(b.get_vertex(i), a.get_vertex(i).x, a.get_vertex(i).y, a.get_vertex(i).z);
        EXPECT_EQ(b.get_vertex(i).u, a.get_vertex(i).u);
    }
}

TEST_F(S3dLoader, LastLineWithOrWithoutLineEndIsHandledOnce) {
    for (const char* content : {"vert 1 0 0\nvert 2 0 0", "vert 1 0 0\nvert 2 0 0\n"}) {
        space s;
        load(s, content);
        EXPECT_EQ(s.vertex_count(), 2) << content;
    }
}

TEST_F(S3dLoader, EmptyFileAddsNothingAndAFileAppendsAfterTheVerticesThere) {
    space s;
    s.add_vertex(vertex(1, 1, 1));
    load(s, "");
    EXPECT_EQ(s.vertex_count(), 1);
    EXPECT_EQ(s.plane_count(), 0);
    load(s, "vert 1 2 3\nplane 0 0 0\n");
    EXPECT_EQ(s.vertex_count(), 2);
    EXPECT_EQ(s.get_plane(0).a, 1);   // indices count from the file's first vertex
}

TEST_F(S3dLoader, OversizedNumbersAndNulBytesAreReadByAFixedRule) {
    static const char content[] =
        "vert 4294967297 -4294967297 2147483648\n"
        "vert 99999999999999999999 -99999999999999999999 +5\n"
        "vert 1 2\0 3\n"
        "ve\0rt 8 8 8\n";
    space s;
    load(s, std::string(content, sizeof content - 1));
    ASSERT_EQ(s.vertex_count(), 3);
    // The low 32 bits of the value, which saturates at 64 bits.
    expect_position(s.get_vertex(0), 1, -1, INT32_MIN);
    expect_position(s.get_vertex(1), -1, 0, 5);
    // A zero byte ends the line's text.
    expect_position(s.get_vertex(2), 1, 2, 5);
}

TEST_F(S3dLoader, FirstFaceNamingAMissingVertexIsReportedAndAllAreKept) {
    struct report_case {
        const char* text;
        int32_t vertices_before;
        object_report want;
    } cases[] = {
        // A face may name a vertex that comes later in the file.
        {"plane 0 1 2\nvert 0 0 0\nvert 1 0 0\nvert 0 1 0\n", 0, {}},
        {"vert 0 0 0\nvert 1 0 0\nvert 0 1 0\nplane 0 1 5\nplane 7 0 1\n", 0, {0, 5, 3}},
        {"vert 0 0 0\nplane 0 0 0\nplane 0 -1 0\n", 0, {1, -1, 1}},
        // Faces of the objects' earlier loads are not looked at again; the count is the
        // object's, indices are the file's plus the vertices before it.
        {"vert 0 0 0\nplane 0 0 0\nplane 0 0 1\n", 2, {1, 3, 3}},
        {"vert 0 0 0\nside2 1\nplane 0 2 1\n", 0, {0, 2, 1}},
    };
    for (const report_case& c : cases) {
        space s;
        for (int32_t i = 0; i < c.vertices_before; ++i) s.add_vertex(vertex(0, 0, 0));
        if (c.vertices_before > 0) s.add_plane(plane(9, 9, 9));   // an earlier load's face
        const int32_t faces_before = s.plane_count();
        const object_report r = load(s, c.text);
        EXPECT_EQ(r.face, c.want.face < 0 ? -1 : c.want.face + faces_before) << c.text;
        if (c.want.face >= 0) {
            EXPECT_EQ(r.vertex, c.want.vertex) << c.text;
            EXPECT_EQ(r.vertices, c.want.vertices) << c.text;
        }
    }
}
