// `space`: one rigid 3D object — vertices in object space, faces, position and the sines
// and cosines of its three angles — and its ".s3d" loader.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/vector.h"

// What an object file held that its object cannot use: the first face of the load that
// names a vertex the object does not have (face -1 when every face names real vertices).
struct object_report {
    int32_t face = -1;
    int32_t vertex = 0;     // the vertex it names
    int32_t vertices = 0;   // how many the object has
};

class space {
public:
    space();
    virtual ~space();

    int32_t vertex_count() const { return nverts; }
    int32_t plane_count() const { return nplanes; }
    vertex get_vertex(int32_t i) const;
    plane get_plane(int32_t i) const;

    void set_position(int32_t x, int32_t y, int32_t z);
    void set_angles(double first, double second, double third);

    // Vertex i turned and moved into world space, as a fresh record.
    virtual vertex transform(int32_t i) const;
    // Every vertex turned and moved, into out[0..vertex_count()): the records space's own
    // transform gives, two coordinates a step.
    void transform_all(vertex* out) const;

    void add_vertex(const vertex& record);
    void add_plane(const plane& record);
    void merge(const space& other);

    // Appends the vertices and faces of an ".s3d" file from its bytes (the driver reads the
    // file: driver/data_files.h); any bytes are an object file, read by its line rules.
    object_report read(std::span<const uint8_t> text, int32_t tag, double scale);

    int32_t nverts = 0;
    int32_t nplanes = 0;
    std::vector<vertex> verts;
    std::vector<plane> planes;
    int32_t px = 0, py = 0, pz = 0;
    double sin2 = 0, sin3 = 0, sin1 = 0;
    double cos2 = 1, cos3 = 1, cos1 = 1;
    int32_t default_extra = 0;
    const texture* default_tex = nullptr;
};
