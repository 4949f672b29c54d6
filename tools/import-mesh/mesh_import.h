// import-mesh: any mesh file assimp reads, turned into one ".s3d" object for the show.
//
// The object comes out triangulated, centred on its bounding box, scaled so that its
// farthest corner is `radius` file units from the centre, turned into the camera's axes
// (x to the right, y down, z away from the viewer, a face drawn when its corners run
// counter-clockwise on the screen), with the mesh's own texture coordinates or a
// projection, and with a second, reversed layer where the surface is open.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace import_mesh {

enum class uv_source { automatic, mesh, planar, cylindrical, spherical };
// Which of the mesh's axes points up: axis 0, 1, 2 for x, y, z, and its sign.
struct up_axis {
    int axis = 1;
    int sign = 1;
};
// "+y", "-z", ...
std::string up_name(const up_axis& up);

// The objects of the show: the file the driver reads, the scale it reads it at, and the
// radius in file units of the project's own object there (the size the camera frames).
struct slot {
    const char* file;
    double scale;
    double radius;
};
constexpr std::array<slot, 5> slots{{{"object.s3d", 4.0, 145},
                                     {"vasara.s3d", 1.0, 720},
                                     {"sirppi.s3d", 1.0, 720},
                                     {"bottle.s3d", 0.6, 1200},
                                     {"greets.s3d", 3.0, 320}}};
// Largest radius the tool writes: the camera's integer arithmetic stays far from wrapping.
constexpr double max_radius = 5000;

struct options {
    const slot* target = &slots[0];
    double radius = 0;  // 0: the slot's radius
    int sides = 0;      // 0: two where the surface is open, else one
    uv_source uv = uv_source::automatic;
    up_axis up;
    bool up_given = false;                 // --up given; else the mesh's y is up
    std::array<double, 3> rotate{0, 0, 0}; // degrees about x, then y, then z, after the up axis
    long max_faces = 20000;
    bool simplify = true;  // over the budget: simplify (true) or refuse (false)
};

// A material of the mesh and the faces that use it.
struct material_use {
    std::string name;
    std::string texture;          // the texture file as the mesh names it; "" none
    std::string texture_path;     // where it was looked for, beside the mesh ("" embedded or none)
    std::vector<uint8_t> embedded;// the texture's file bytes, when the mesh holds them
    size_t faces = 0;
};

struct report {
    std::string file_up;                   // what the file says is up ("+z"), "" when it does not say
    std::vector<material_use> materials;   // the materials used, most faces first
    long file_faces = -1;                  // the face count the file's own header gives; -1 none
    long file_faces_held = -1;             // the faces the file holds, where that can be told; -1 not known
    size_t read_faces = 0;                 // faces (polygons) the reader took from the file
    size_t open_edges = 0;                 // edges that belong to one face only
    size_t in_vertices = 0, in_faces = 0;
    bool had_uv = false;
    bool open = false;
    size_t simplified_from = 0, simplified_to = 0;  // faces a side, 0 if not simplified
    int sides = 1;
    std::string uv;  // where the texture coordinates came from
    size_t degenerate = 0;  // faces dropped because their rounded corners lie on a line
    size_t vertices = 0, faces = 0;
    std::array<long, 3> lo{}, hi{};  // bounding box in file units
    double radius = 0;               // farthest corner from the origin, file units
    double cost_ms = 0;              // estimated draw time of one frame on one thread
};

// Reads `path` and makes the ".s3d" text. On failure returns false with `error` saying what
// is wrong (without the file's name, which the caller puts in front).
bool convert(const std::string& path, const options& opt, std::string& s3d, report& rep, std::string& error);

// Estimated time of the camera's draw for an object of `faces` faces, one thread.
double draw_cost_ms(size_t faces);

}  // namespace import_mesh
