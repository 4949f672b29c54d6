// import-mesh IN OUT.s3d: a mesh file (OBJ, PLY, STL, 3DS, glTF, FBX and the rest assimp
// reads) made into one object file for the show.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "arg_number.h"
#include "mesh_import.h"
#include "out_file.h"

namespace {

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: import-mesh [options] IN OUT.s3d\n"
                 "Makes one .s3d object for the show from a mesh file assimp reads (OBJ, PLY, STL,\n"
                 "3DS, glTF/GLB, FBX, Collada, Blender, ...): triangulated, centred, scaled, turned\n"
                 "into the camera's axes, with texture coordinates and a frame-cost estimate.\n"
                 "  --for NAME        the object it replaces, for its size: object (default), vasara,\n"
                 "                    sirppi, bottle or greets\n"
                 "  --radius R        farthest corner R file units from the centre (default: the\n"
                 "                    project's object there: object 145, vasara 720, sirppi 720,\n"
                 "                    bottle 1200, greets 320); at most 5000\n"
                 "  --up y|z          the mesh's up axis (default y, as glTF and OBJ usually have)\n"
                 "  --uv planar|cylindrical|spherical\n"
                 "                    project the texture instead of the mesh's own coordinates\n"
                 "                    (default: the mesh's, else spherical)\n"
                 "  --sides 1|2       faces seen from one side or both (default: 2 where the\n"
                 "                    surface is open, 1 where it is closed)\n"
                 "  --max-faces N     face budget, both sides counted (default 20000); a larger mesh\n"
                 "                    is simplified to it\n"
                 "  --no-simplify     refuse a mesh over the budget instead of simplifying it\n"
                 "  --timeout S       give up on a file that takes longer than S seconds (default 300)\n"
                 "  --help            this text\n"
                 "Exit status: 0 written, 1 the input or the output failed (nothing is written), 2 bad\n"
                 "arguments.\n");
}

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
    std::string in, out;
    double timeout = 300;
    auto bad = [](const std::string& message) {
        std::fprintf(stderr, "import-mesh: %s\nTry 'import-mesh --help'.\n", message.c_str());
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        double d = 0;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--for") {
            const char* v = value();
            if (!v) return bad("--for needs a name");
            opt.target = nullptr;
            for (const auto& s : import_mesh::slots)
                if (std::string(v) + ".s3d" == s.file) opt.target = &s;
            if (!opt.target) return bad(std::string("--for: no object called '") + v + "'");
        } else if (a == "--radius") {
            const char* v = value();
            if (!v || !arg_number(v, d) || !(d >= 1 && d <= import_mesh::max_radius))
                return bad("--radius needs a number from 1 to 5000");
            opt.radius = d;
        } else if (a == "--up") {
            const char* v = value();
            if (v && !std::strcmp(v, "y")) opt.up = import_mesh::up_axis::y;
            else if (v && !std::strcmp(v, "z")) opt.up = import_mesh::up_axis::z;
            else return bad("--up needs y or z");
        } else if (a == "--uv") {
            const char* v = value();
            if (v && !std::strcmp(v, "planar")) opt.uv = import_mesh::uv_source::planar;
            else if (v && !std::strcmp(v, "cylindrical")) opt.uv = import_mesh::uv_source::cylindrical;
            else if (v && !std::strcmp(v, "spherical")) opt.uv = import_mesh::uv_source::spherical;
            else return bad("--uv needs planar, cylindrical or spherical");
        } else if (a == "--sides") {
            const char* v = value();
            if (v && !std::strcmp(v, "1")) opt.sides = 1;
            else if (v && !std::strcmp(v, "2")) opt.sides = 2;
            else return bad("--sides needs 1 or 2");
        } else if (a == "--max-faces") {
            const char* v = value();
            if (!v || !arg_number(v, d) || !(d >= 2 && d <= 10000000) || d != static_cast<long>(d))
                return bad("--max-faces needs a whole number from 2 to 10000000");
            opt.max_faces = static_cast<long>(d);
        } else if (a == "--no-simplify") {
            opt.simplify = false;
        } else if (a == "--timeout") {
            const char* v = value();
            if (!v || !arg_number(v, d) || !(d >= 1 && d <= 86400)) return bad("--timeout needs seconds from 1 to 86400");
            timeout = d;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return bad("unknown option '" + a + "'");
        } else if (in.empty()) {
            in = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return bad("too many arguments");
        }
    }
    if (in.empty() || out.empty()) return bad("needs an input mesh and an output .s3d");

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
