// import-mesh IN OUT.s3d: a mesh file (OBJ, PLY, STL, 3DS, glTF, FBX and the rest assimp
// reads) made into one object file for the show.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "args.h"
#include "mesh_import.h"
#include "out_file.h"

namespace {

// A file that makes the importer crash or hang is reported like any other bad file.
const char* guarded_name = "";
void on_fatal(int sig) {
    const char* what = sig == SIGALRM ? ": reading took longer than the --timeout; giving up\n"
                                      : ": the mesh reader failed on this file (it is damaged or unusual)\n";
    (void)!write(2, "import-mesh: ", 13);
    (void)!write(2, guarded_name, std::strlen(guarded_name));
    (void)!write(2, what, std::strlen(what));
    _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    import_mesh::options opt;
    double timeout = 300;
    std::string target = "object";
    bool no_simplify = false;
    args::command cmd(
        "import-mesh", "[options] IN OUT.s3d",
        "Makes one .s3d object for the show from a mesh file assimp reads (OBJ, PLY, STL,\n"
        "3DS, glTF/GLB, FBX, Collada, Blender, ...): triangulated, centred, scaled, turned\n"
        "into the camera's axes, with texture coordinates and a frame-cost estimate.",
        "Exit status:\n"
        "  0  written\n"
        "  1  the input or the output failed (nothing is written)\n"
        "  2  bad arguments");
    cmd.text("--for", "NAME",
             "the object it replaces, for its size: object (default), vasara,\n"
             "sirppi, bottle or greets",
             target);
    cmd.number("--radius", "R",
               "farthest corner R file units from the centre (default: the\n"
               "project's object there: object 145, vasara 720, sirppi 720,\n"
               "bottle 1200, greets 320); at most 5000",
               opt.radius, 1, import_mesh::max_radius);
    cmd.choice("--up", "the mesh's up axis (default y, as glTF and OBJ usually have)", opt.up,
               {{"y", import_mesh::up_axis::y}, {"z", import_mesh::up_axis::z}});
    cmd.choice("--uv",
               "project the texture instead of the mesh's own coordinates\n"
               "(default: the mesh's, else spherical)",
               opt.uv,
               {{"planar", import_mesh::uv_source::planar},
                {"cylindrical", import_mesh::uv_source::cylindrical},
                {"spherical", import_mesh::uv_source::spherical}});
    cmd.choice("--sides",
               "faces seen from one side or both (default: 2 where the\n"
               "surface is open, 1 where it is closed)",
               opt.sides, {{"1", 1}, {"2", 2}});
    cmd.whole("--max-faces", "N",
              "face budget, both sides counted (default 20000); a larger mesh\n"
              "is simplified to it",
              opt.max_faces, 2, 10000000);
    cmd.flag("--no-simplify", "refuse a mesh over the budget instead of simplifying it", no_simplify);
    cmd.number("--timeout", "S", "give up on a file that takes longer than S seconds (default 300)", timeout, 1,
               86400);
    std::vector<std::string> files;
    if (auto status = cmd.parse(argc, argv, files)) return *status;
    opt.simplify = !no_simplify;
    opt.target = nullptr;
    for (const auto& s : import_mesh::slots)
        if (target + ".s3d" == s.file) opt.target = &s;
    if (!opt.target) return cmd.bad("--for: no object called '" + target + "'");
    if (files.size() < 2) return cmd.bad("needs an input mesh and an output .s3d");
    if (files.size() > 2) return cmd.bad("too many arguments");
    const std::string& in = files[0];
    const std::string& out = files[1];

    std::printf("import-mesh: reading %s\n", in.c_str());
    std::fflush(stdout);
    guarded_name = in.c_str();
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) std::signal(sig, on_fatal);
    alarm(static_cast<unsigned>(timeout));

    import_mesh::report rep;
    std::string s3d, error;
    bool ok = false;
    try {
        ok = import_mesh::convert(in, opt, s3d, rep, error);
    } catch (const std::bad_alloc&) {
        error = "is too large to read into memory";
    } catch (const std::exception& e) {
        error = std::string("cannot be read: ") + e.what();
    }
    alarm(0);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) std::signal(sig, SIG_DFL);
    if (!ok) {
        std::fprintf(stderr, "import-mesh: %s: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    if (!out_file::write(out, std::vector<uint8_t>(s3d.begin(), s3d.end()), error)) {
        std::fprintf(stderr, "import-mesh: %s\n", error.c_str());
        return 1;
    }

    const double scale = opt.target->scale;
    std::printf("import-mesh: mesh: %zu vertices, %zu faces%s, %s\n", rep.in_vertices, rep.in_faces,
                rep.had_uv ? ", texture coordinates" : "", rep.open ? "open" : "closed");
    if (rep.simplified_from)
        std::printf("import-mesh: simplified from %zu to %zu faces a side\n", rep.simplified_from,
                    rep.simplified_to);
    if (rep.degenerate) std::printf("import-mesh: %zu faces too small to keep at this radius\n", rep.degenerate);
    std::printf("import-mesh: wrote %s: %zu vertices, %zu faces (%s), texture from %s\n", out.c_str(),
                rep.vertices, rep.faces, rep.sides == 2 ? "both sides" : "one side", rep.uv.c_str());
    std::printf("import-mesh: bounding box x %ld..%ld, y %ld..%ld, z %ld..%ld file units, radius %.0f"
                " (%.0f world units as %s, read at scale %.1f)\n",
                rep.lo[0], rep.hi[0], rep.lo[1], rep.hi[1], rep.lo[2], rep.hi[2], rep.radius, rep.radius * scale,
                opt.target->file, scale);
    std::printf("import-mesh: drawing it costs about %.1f ms a frame on one thread%s\n", rep.cost_ms,
                rep.cost_ms > 14.3 ? " (more than a 70 Hz frame's 14.3 ms: consider --max-faces)" : "");
    return 0;
}
