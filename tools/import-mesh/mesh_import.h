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
#include <string>

namespace import_mesh {

enum class uv_source { automatic, mesh, planar, cylindrical, spherical };
enum class up_axis { y, z };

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
    up_axis up = up_axis::y;
    long max_faces = 20000;
    bool simplify = true;  // over the budget: simplify (true) or refuse (false)
};

struct report {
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
