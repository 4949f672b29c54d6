// import-mesh as a program: small meshes written here in OBJ, PLY and glTF become ".s3d"
// files that the show's own reader takes with the expected counts, size, windings and
// texture coordinates; bad files and bad outputs fail with one message and leave nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "geometry/space.h"
#include "tool_run.h"

namespace {

using tool_run::write_text;

// A cube of side 2 about the origin, y up, every face counter-clockwise seen from outside.
constexpr const char* cube_obj =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 5 6 7 8\nf 1 4 3 2\nf 2 3 7 6\nf 1 5 8 4\nf 4 8 7 3\nf 1 2 6 5\n";
constexpr const char* cube_ply =
    "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 6\nproperty list uchar int vertex_indices\nend_header\n"
    "-1 -1 -1\n1 -1 -1\n1 1 -1\n-1 1 -1\n-1 -1 1\n1 -1 1\n1 1 1\n-1 1 1\n"
    "4 4 5 6 7\n4 0 3 2 1\n4 1 2 6 5\n4 0 4 7 3\n4 3 7 6 2\n4 0 1 5 4\n";
// An open quad facing +z, with texture coordinates (OBJ's v counts from the bottom).
constexpr const char* quad_obj =
    "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";

std::string base64(const std::vector<uint8_t>& in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t n = in[i] << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0) | (i + 2 < in.size() ? in[i + 2] : 0);
        out += abc[n >> 18 & 63];
        out += abc[n >> 12 & 63];
        out += i + 1 < in.size() ? abc[n >> 6 & 63] : '=';
        out += i + 2 < in.size() ? abc[n & 63] : '=';
    }
    return out;
}

// The same quad as glTF 2.0 with its buffer inside (glTF's v counts from the top).
std::string quad_gltf() {
    const float pos[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const float uv[] = {0, 1, 1, 1, 1, 0, 0, 0};
    const uint16_t idx[] = {0, 1, 2, 0, 2, 3};
    std::vector<uint8_t> buf(sizeof pos + sizeof uv + sizeof idx);
    std::memcpy(buf.data(), pos, sizeof pos);
    std::memcpy(buf.data() + sizeof pos, uv, sizeof uv);
    std::memcpy(buf.data() + sizeof pos + sizeof uv, idx, sizeof idx);
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2}]}],
"buffers":[{"byteLength":92,"uri":"data:application/octet-stream;base64,)" +
           base64(buf) + R"("}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":32},
{"buffer":0,"byteOffset":80,"byteLength":12}],
"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[-1,-1,0],"max":[1,1,0]},
{"bufferView":1,"componentType":5126,"count":4,"type":"VEC2"},
{"bufferView":2,"componentType":5123,"count":6,"type":"SCALAR"}]})";
}

space read_s3d(const std::string& path) {
    const std::string text = tool_run::read_text(path);
    space s;
    const object_report report =
        s.read(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 1, 1.0);
    EXPECT_EQ(report.face, -1) << path << ": a face names a missing vertex";
    return s;
}

double radius(const space& s) {
    double r = 0;
    for (const vertex& v : s.verts) r = std::max(r, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
    return r;
}

// The camera's test for a face of the object seen from (0, 0, -5000), focal 510: its
// corners counter-clockwise on the screen, rows counted downward.
int64_t facing(const space& s, const plane& f) {
    auto sx = [](const vertex& v) { return int64_t(v.x) * 510 / (v.z + 5000); };
    auto sy = [](const vertex& v) { return int64_t(v.y) * 510 / (v.z + 5000); };
    const vertex &a = s.verts[f.a], &b = s.verts[f.b], &c = s.verts[f.c];
    return (sx(c) - sx(a)) * (sy(b) - sy(a)) - (sx(b) - sx(a)) * (sy(c) - sy(a));
}

// Sum over the faces of a . (b x c): six times the enclosed volume, positive when every
// face is wound with (b - a) x (c - a) pointing out of the solid.
double signed_volume(const space& s) {
    double sum = 0;
    for (const plane& f : s.planes) {
        const vertex &a = s.verts[f.a], &b = s.verts[f.b], &c = s.verts[f.c];
        sum += a.x * (double(b.y) * c.z - double(b.z) * c.y) - a.y * (double(b.x) * c.z - double(b.z) * c.x) +
               a.z * (double(b.x) * c.y - double(b.y) * c.x);
    }
    return sum;
}

struct good_case {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    int faces, vertices;
    bool closed;
    bool mesh_uv;  // corners on texels 0 and 256 from the mesh's coordinates
};

class ImportMesh : public ::testing::Test {
protected:
    tool_run::scratch dir;
    tool_run::result import(const std::vector<std::string>& args) { return dir.run(IMPORT_MESH, args); }
};

TEST_F(ImportMesh, SmallMeshesBecomeObjectsTheShowReads) {
    const good_case cases[] = {
        // 6 quads, 12 triangles; no texture coordinates: one projected texel pair per
        // corner of each face, so the 8 corners are written more than once.
        {"cube.obj", cube_obj, {}, 12, -1, true, false},
        {"cube.ply", cube_ply, {}, 12, -1, true, false},
        {"cube.obj", cube_obj, {"--radius", "300", "--uv", "planar"}, 12, -1, true, false},
        // open: both sides, each with its own four corners
        {"quad.obj", quad_obj, {}, 4, 8, false, true},
        {"quad.gltf", quad_gltf(), {}, 4, 8, false, true},
        {"quad.obj", quad_obj, {"--sides", "1"}, 2, 4, false, true},
    };
    for (const good_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.options.empty() ? "" : " " + c.options[0]));
        write_text(dir.at(c.name), c.text);
        std::vector<std::string> args = c.options;
        args.push_back(dir.at(c.name));
        args.push_back(dir.at("out.s3d"));
        const tool_run::result r = import(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::to_string(c.faces) + " faces"), std::string::npos) << r.out;

        const space s = read_s3d(dir.at("out.s3d"));
        EXPECT_EQ(s.plane_count(), c.faces);
        if (c.vertices >= 0) {
            EXPECT_EQ(s.vertex_count(), c.vertices);
        }
        const double want = c.options.size() > 1 && c.options[0] == "--radius" ? 300 : 145;
        EXPECT_NEAR(radius(s), want, 1.0);

        int front = 0;
        for (const plane& f : s.planes) front += facing(s, f) > 0;
        if (c.closed) {
            EXPECT_GT(signed_volume(s), 0) << "faces wound inwards";
            // A cube seen square-on from the front shows one face: two triangles.
            EXPECT_EQ(front, 2);
        } else {
            // The quad faces the camera: its front layer is drawn, its back layer not.
            EXPECT_EQ(front, 2);
            // the back layer's faces, drawn from behind
            for (int i = 2; i < s.plane_count(); ++i) EXPECT_LT(facing(s, s.planes[i]), 0);
        }
        if (c.mesh_uv) {
            // The picture's top-left texel (0, 0) on the top-left corner (y grows downward),
            // its far corner at 256 texels.
            for (const vertex& v : s.verts) {
                EXPECT_EQ(v.u, v.x < 0 ? 0 : 256 << 16) << v.x << "," << v.y;
                EXPECT_EQ(v.v, v.y < 0 ? 0 : 256 << 16) << v.x << "," << v.y;
            }
        }
    }
}

TEST_F(ImportMesh, FaceBudgetSimplifiesOrRefuses) {
    // A sphere of 8 x 16 quads, 256 triangles.
    std::string obj;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j < 16; ++j) {
            const double t = M_PI * i / 8, p = 2 * M_PI * j / 16;
            obj += "v " + std::to_string(std::sin(t) * std::cos(p)) + " " + std::to_string(std::cos(t)) + " " +
                   std::to_string(std::sin(t) * std::sin(p)) + "\n";
        }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 16; ++j) {
            const int a = i * 16 + j + 1, b = i * 16 + (j + 1) % 16 + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + 16) + " " +
                   std::to_string(a + 16) + "\n";
        }
    write_text(dir.at("ball.obj"), obj);
    const tool_run::result r = import({"--max-faces", "100", dir.at("ball.obj"), dir.at("ball.s3d")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("simplified from"), std::string::npos) << r.out;
    const space s = read_s3d(dir.at("ball.s3d"));
    EXPECT_LE(s.plane_count(), 100);
    EXPECT_GT(s.plane_count(), 20);
}

// A closed spike: a triangle of base corners at -1 along `axis` (times `sign`) and a tip at
// +3 along it, as an OBJ.
std::string spike_obj(int axis, int sign) {
    auto v = [&](double along, double a, double b) {
        double p[3];
        p[axis] = along * sign;
        p[(axis + 1) % 3] = a;
        p[(axis + 2) % 3] = b;
        return "v " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
    };
    // Faces wound outward for sign +1; a mirror (sign -1) turns them all, so they are
    // written the other way round then.
    std::string faces = sign > 0 ? "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 1 4\n" : "f 1 2 3\nf 1 4 2\nf 2 4 3\nf 3 4 1\n";
    return v(-1, 1, 0) + v(-1, -0.5, 0.87) + v(-1, -0.5, -0.87) + v(3, 0, 0) + faces;
}

// The object's distinct positions.
std::vector<std::array<int32_t, 3>> positions(const space& s) {
    std::vector<std::array<int32_t, 3>> out;
    for (const vertex& v : s.verts) {
        const std::array<int32_t, 3> p{v.x, v.y, v.z};
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
    return out;
}

TEST_F(ImportMesh, EveryUpAxisAndTurnsStandTheObjectUp) {
    struct up_case {
        int axis, sign;       // where the spike points in the mesh
        std::vector<std::string> options;
        int screen_axis;      // where its tip comes out: 1 up the screen (-y), -1 down, 2 away (+z), -2 towards
    };
    const up_case cases[] = {
        {1, 1, {}, 1},
        {0, 1, {"--up", "x"}, 1},  {1, 1, {"--up", "y"}, 1},  {2, 1, {"--up", "z"}, 1},
        {0, -1, {"--up", "-x"}, 1}, {1, -1, {"--up", "-y"}, 1}, {2, -1, {"--up", "-z"}, 1},
        {1, 1, {"--up", "+y"}, 1},
        // y up; a quarter turn about x tips +y over to the mesh's +z, which faces the
        // camera (the camera's axes have z away from the viewer).
        {1, 1, {"--rotate", "90,0,0"}, -2},
        {1, 1, {"--rotate", "-90,0,0"}, 2},
        // x turned a quarter about y goes to -z: away from the viewer.
        {0, 1, {"--rotate", "0,90,0"}, 2},
        // z up, then a half turn about the vertical: still up; about z (y up), on its head.
        {2, 1, {"--up", "z", "--rotate", "0,180,0"}, 1},
        {2, 1, {"--up", "z", "--rotate", "0,0,180"}, -1},
    };
    for (const up_case& c : cases) {
        std::string shown;
        for (const std::string& o : c.options) shown += o + " ";
        SCOPED_TRACE("spike along " + std::string(c.sign < 0 ? "-" : "+") + "xyz"[c.axis] + ", " + shown);
        write_text(dir.at("spike.obj"), spike_obj(c.axis, c.sign));
        std::vector<std::string> args = c.options;
        args.push_back(dir.at("spike.obj"));
        args.push_back(dir.at("out.s3d"));
        const tool_run::result r = import(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const space s = read_s3d(dir.at("out.s3d"));
        EXPECT_GT(signed_volume(s), 0) << "faces wound inwards";
        // The tip: the one position farthest along the expected direction, far beyond the base.
        const auto ps = positions(s);
        ASSERT_EQ(ps.size(), 4u);
        auto along = [&](const std::array<int32_t, 3>& p) {
            return c.screen_axis == 1 ? -p[1] : c.screen_axis == -1 ? p[1] : c.screen_axis == 2 ? p[2] : -p[2];
        };
        int tips = 0;
        for (const auto& p : ps) tips += along(p) > 50;
        EXPECT_EQ(tips, 1);
        for (const auto& p : ps) {
            if (along(p) <= 50) {
                EXPECT_LT(along(p), -50) << "a base corner not at the other end";
            }
        }
        const std::string up = c.options.size() >= 2 && c.options[0] == "--up" ? c.options[1] : "y";
        EXPECT_NE(r.out.find("up is the mesh's " + std::string(up[0] == '-' || up[0] == '+' ? "" : "+") + up),
                  std::string::npos) << r.out;
    }
}

TEST_F(ImportMesh, MaterialsNameTheirTexturesAndOneIsMade) {
    write_text(dir.at("two.obj"),
               "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
               "usemtl wood\nf 1/1 2/2 3/3\nf 2/2 4/4 3/3\nusemtl stone\nf 1/1 3/3 2/2\n");
    write_text(dir.at("two.mtl"), "newmtl wood\nmap_Kd wood.tga\nnewmtl stone\nmap_Kd stone.png\n");
    // A 64 x 64 TGA of one colour, (30, 200, 10): blue, green, red in the file.
    std::string tga(18, '\0');
    tga[2] = 2, tga[12] = 64, tga[14] = 64, tga[16] = 24;
    for (int i = 0; i < 64 * 64; ++i) tga += std::string("\x0a\xc8\x1e", 3);
    write_text(dir.at("wood.tga"), tga);

    tool_run::result r = import({dir.at("two.obj"), dir.at("out.s3d")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("material 'wood' on 2 faces: texture wood.tga"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("material 'stone' on 1 face: texture stone.png"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 materials name one"), std::string::npos) << r.out;

    r = import({"--texture", dir.at("t.raw"), dir.at("t.pal"), dir.at("two.obj"), dir.at("out.s3d")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("from wood.tga (material 'wood')"), std::string::npos) << r.out;
    EXPECT_EQ(tool_run::read_text(dir.at("t.raw")).size(), 65536u);
    EXPECT_NE(tool_run::read_text(dir.at("t.pal")).find("JASC-PAL\n0100\n256\n30 200 10\n"), std::string::npos);

    // The texture that is not there: nothing is written.
    write_text(dir.at("two.mtl"), "newmtl wood\nmap_Kd gone.png\nnewmtl stone\n");
    std::filesystem::remove(dir.at("out.s3d"));
    std::filesystem::remove(dir.at("t.raw"));
    r = import({"--texture", dir.at("t.raw"), dir.at("t.pal"), dir.at("two.obj"), dir.at("out.s3d")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("gone.png"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.at("out.s3d")));
    EXPECT_FALSE(std::filesystem::exists(dir.at("t.raw")));
    // No texture named at all.
    write_text(dir.at("cube.obj"), cube_obj);
    r = import({"--texture", dir.at("t.raw"), dir.at("t.pal"), dir.at("cube.obj"), dir.at("out.s3d")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no material of the mesh names a texture"), std::string::npos) << r.err;
}

TEST_F(ImportMesh, FileCutShortIsSaidAgainstItsOwnCount) {
    // The cube of PLY with its last three faces cut off: the header still says 6.
    const std::string cut = std::string(cube_ply).substr(0, std::string(cube_ply).rfind("4 1 2 6 5"));
    write_text(dir.at("cut.ply"), cut);
    const tool_run::result r = import({dir.at("cut.ply"), dir.at("out.s3d")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("header says 6 faces, but it holds 2: it is cut short"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the mesh is open"), std::string::npos) << r.out;
    // Whole, it says nothing of the kind.
    write_text(dir.at("cube.ply"), cube_ply);
    const tool_run::result whole = import({dir.at("cube.ply"), dir.at("out.s3d")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out.find("cut short"), std::string::npos) << whole.out;
    EXPECT_EQ(whole.out.find("open"), std::string::npos) << whole.out;
}

struct bad_case {
    const char* name;
    std::string content;  // written unless empty and `write` is false
    bool write;
    std::vector<std::string> options;
    const char* says;
    std::string output = "";  // "" the scratch folder's out.s3d
};

TEST_F(ImportMesh, BadInputFailsWithOneMessageAndWritesNothing) {
    std::string garbage(3000, 0);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
    const std::string ply_header =
        "ply\nformat binary_little_endian 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
        "property float z\nelement face 12\nproperty list uchar int vertex_indices\nend_header\n";
    const bad_case cases[] = {
        {"missing.obj", "", false, {}, "No such file"},
        {"empty.obj", "", true, {}, "is empty"},
        {"folder.obj", "", false, {}, "is a folder"},
        {"pipe.obj", "", false, {}, "not a regular file"},
        // a binary PLY cut short after its header and one number
        {"truncated.ply", ply_header + std::string("\0\0\x80\x3f", 4), true, {}, "damaged"},
        {"garbage.ply", garbage, true, {}, "cannot be read"},
        {"garbage.stl", garbage, true, {}, "cannot be read"},
        {"mesh.xyz", "hello\n", true, {}, "not in a format assimp knows"},
        {"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n", true, {}, "has no faces"},
        {"nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true, {}, "not a finite number"},
        {"huge.obj", "v 1e35 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true, {}, "too large"},
        {"point.obj", "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n", true, {}, "at one point"},
        {"cube.obj", cube_obj, true, {"--no-simplify", "--max-faces", "10"}, "has 12 faces, more than the budget of 10"},
        {"cube.obj", cube_obj, true, {}, "cannot write", "/nonexistent-folder/out.s3d"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.at(c.name);
        std::filesystem::remove_all(in);
        if (c.write) write_text(in, c.content);
        if (std::string(c.name) == "folder.obj") std::filesystem::create_directory(in);
        if (std::string(c.name) == "pipe.obj") {
            ASSERT_EQ(mkfifo(in.c_str(), 0644), 0);
        }
        std::vector<std::string> args = c.options;
        args.push_back(in);
        args.push_back(c.output.empty() ? dir.at("out.s3d") : c.output);
        const tool_run::result r = import(args);
        EXPECT_EQ(r.status, 1) << r.err;
        // One line: the program, the file, what is wrong.
        const std::string name_of = c.output.empty() ? in : c.output;
        EXPECT_NE(r.err.find("import-mesh: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(name_of), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const std::string& f : dir.files()) EXPECT_TRUE(f.find("out.s3d") == std::string::npos) << f;
        std::filesystem::remove_all(in);
    }
}

TEST_F(ImportMesh, UnreadableFileIsNamed) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    write_text(dir.at("cube.obj"), cube_obj);
    std::filesystem::permissions(dir.at("cube.obj"), std::filesystem::perms::none);
    const tool_run::result r = import({dir.at("cube.obj"), dir.at("out.s3d")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot be read"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.at("out.s3d")));
}

TEST_F(ImportMesh, HelpAndBadArguments) {
    const tool_run::result help = import({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: import-mesh"), std::string::npos);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"only-in.obj"}, {"--radius", "0", "a", "b"}, {"--sides", "3", "a", "b"}, {"--frobnicate", "a", "b"},
             {"--up", "w", "a", "b"}, {"--up", "xy", "a", "b"}, {"--up", "--", "a", "b"}, {"--rotate", "90", "a", "b"},
             {"--rotate", "1,2,x", "a", "b"}, {"--rotate", "nan,0,0", "a", "b"}, {"--texture", "t.raw"},
             {"--texture", "t.raw", "t.raw", "a", "b"}, {"--texture", "b", "t.pal", "a", "b"},
             {"a.obj", "./a.obj"}}) {
        const tool_run::result r = import(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
}

}  // namespace
