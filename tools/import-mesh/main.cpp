// import-mesh IN OUT.s3d: a mesh file (OBJ, PLY, STL, 3DS, glTF, FBX and the rest assimp
// reads) made into one object file for the show.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <cmath>
#include <vector>

#include "args.h"
#include "mesh_import.h"
#include "picture_import.h"
#include "same_file.h"
#include "out_file.h"

namespace {

// A file that makes the importer crash or hang is reported like any other bad file.
const char* guarded_name = "";
// Runs inside a signal, perhaps with the heap or stdio broken, so it keeps to write, strlen and
// _exit and allocates nothing. The 13 is the length of "import-mesh: ". It needs guarded_name set
// before the handlers are installed.
void on_fatal(int sig) {
    const char* what = sig == SIGALRM ? ": reading took longer than the --timeout; giving up\n"
                                      : ": the mesh reader failed on this file (it is damaged or unusual)\n";
    (void)!write(2, "import-mesh: ", 13);
    (void)!write(2, guarded_name, std::strlen(guarded_name));
    (void)!write(2, what, std::strlen(what));
    // _exit runs no destructors and flushes no stdio buffers, which a crashed process could not be
    // relied on to survive. Status 1 is the one the help gives for failed input.
    _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    import_mesh::options opt;
    std::string texture_raw, texture_pal;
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
    // A positive radius here wins over the slot's own in convert, which looks at both only after
    // parsing, so --for and --radius may come in either order.
    cmd.number("--radius", "R",
               "farthest corner R file units from the centre (default: the\n"
               "project's object there: object 145, vasara 720, sirppi 720,\n"
               "bottle 1200, greets 320); at most 5000",
               opt.radius, 1, import_mesh::max_radius);
    cmd.custom(
        "--up", "AXIS",
        "the mesh's up axis: x, y, z, -x, -y or -z (default y, as glTF\n"
        "and OBJ usually have); the output says what the file says",
        [&opt](const std::string& w) {
            // Strips one leading sign: "-z" leaves "z" and becomes axis 2, sign -1; "+x" becomes
            // axis 0, sign 1. The plus matters because the report suggests values such as "--up
            // +z".
            const std::string axis = !w.empty() && (w[0] == '+' || w[0] == '-') ? w.substr(1) : w;
            // An empty word or a lone sign leaves an empty axis and is refused here, before w[0]
            // is read below.
            if (axis.size() != 1 || axis[0] < 'x' || axis[0] > 'z') return false;
            opt.up = {axis[0] - 'x', w[0] == '-' ? -1 : 1};
            // Changes only the wording of the report; the conversion uses opt.up either way.
            opt.up_given = true;
            return true;
        },
        "--up needs x, y, z, -x, -y or -z");
    cmd.custom(
        "--rotate", "X,Y,Z",
        "then turn it X, Y and Z degrees about the x, y and z axes, in\n"
        "that order (y up, right-handed; 0,90,0 turns it a quarter\n"
        "about the vertical)",
        [&opt](const std::string& v) {
            double r[3] = {0, 0, 0};
            int used = 0;
            // %n is not counted in sscanf's result, so three numbers give 3, and `used` is where
            // reading stopped. Anything left there is refused: "90,0,0x" stops at 6, on the x. The
            // sum is not finite if any angle is NaN or infinite; NaN needs this test, since it
            // would pass the comparisons with 3600.
            if (std::sscanf(v.c_str(), "%lf,%lf,%lf%n", &r[0], &r[1], &r[2], &used) != 3 || v[used] != 0 ||
                !std::isfinite(r[0] + r[1] + r[2]) || std::fabs(r[0]) > 3600 || std::fabs(r[1]) > 3600 ||
                std::fabs(r[2]) > 3600)
                return false;
            opt.rotate = {r[0], r[1], r[2]};
            return true;
        },
        "--rotate needs three angles in degrees, X,Y,Z (for example 90,0,0)");
    cmd.pair("--texture", "OUT.raw OUT.pal",
             "also make the object's texture from the picture of the material\n"
             "with the most faces, as import-picture makes a texture",
             texture_raw, texture_pal);
    cmd.choice("--uv",
               "project the texture instead of the mesh's own coordinates\n"
               "(default: the mesh's, else spherical)",
               opt.uv,
               {{"planar", import_mesh::uv_source::planar},
                {"cylindrical", import_mesh::uv_source::cylindrical},
                {"spherical", import_mesh::uv_source::spherical}});
    // When this stays 0, convert chooses after counting the open edges, so the default depends on
    // the mesh.
    cmd.choice("--sides",
               "faces seen from one side or both (default: 2 where the\n"
               "surface is open, 1 where it is closed)",
               opt.sides, {{"1", 1}, {"2", 2}});
    // convert divides this by the number of sides: 20000 allows an open mesh 10000 faces a side.
    // The minimum of 2 leaves at least one face for each side.
    cmd.whole("--max-faces", "N",
              "face budget, both sides counted (default 20000); a larger mesh\n"
              "is simplified to it",
              opt.max_faces, 2, 10000000);
    cmd.flag("--no-simplify", "refuse a mesh over the budget instead of simplifying it", no_simplify);
    // Must not fall below 1: cast to whole seconds it would become alarm(0), which sets no alarm
    // at all. Fractions are dropped, so 2.9 gives 2 seconds.
    cmd.number("--timeout", "S", "give up on a file that takes longer than S seconds (default 300)", timeout, 1,
               86400);
    std::vector<std::string> names;
    // A status from parse means the run ends here, with that value as the exit status.
    if (auto status = cmd.parse(argc, argv, names)) return *status;
    auto bad = [&cmd](const std::string& message) { return cmd.bad(message); };
    opt.simplify = !no_simplify;
    opt.target = nullptr;
    // "vasara" matches the slot whose file is "vasara.s3d". The loop variable has to be a
    // reference: opt.target keeps its address, and both convert and the closing report read
    // through it.
    for (const auto& s : import_mesh::slots)
        if (target + ".s3d" == s.file) opt.target = &s;
    if (!opt.target) return bad("--for: no object called '" + target + "'");
    if (names.size() < 2) return bad("needs an input mesh and an output .s3d");
    if (names.size() > 2) return bad("too many arguments");
    const std::string& in = names[0];
    const std::string& out = names[1];
    // Checked before anything is read, since writing the object would otherwise replace the source
    // mesh.
    if (same_file(in, out)) return bad("the output is the input mesh '" + in + "'");
    // With the test above, this covers all six pairs of the four names. An empty texture_raw
    // stands for "no --texture" here and in the rest of main.
    if (!texture_raw.empty() && (same_file(texture_raw, texture_pal) || same_file(texture_raw, out) ||
                                 same_file(texture_pal, out) || same_file(texture_raw, in) || same_file(texture_pal, in)))
        return bad("the outputs and the input need names of their own");

    std::printf("import-mesh: reading %s\n", in.c_str());
    // The handler leaves through _exit, which would drop this line if it were still in the buffer.
    std::fflush(stdout);
    guarded_name = in.c_str();
    // The name is set first, because a handler can run from here on. SIGABRT also catches failed
    // assertions and exceptions that nothing handles.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) std::signal(sig, on_fatal);
    alarm(static_cast<unsigned>(timeout));

    import_mesh::report rep;
    std::string s3d, error;
    bool ok = false;
    // convert reports ordinary failures through its result and `error`; an exception leaves `ok`
    // false, so both end in the same message below. bad_alloc is caught first because it is itself
    // a std::exception.
    try {
        ok = import_mesh::convert(in, opt, s3d, rep, error);
    } catch (const std::bad_alloc&) {
        error = "is too large to read into memory";
    } catch (const std::exception& e) {
        error = std::string("cannot be read: ") + e.what();
    }
    // The alarm is cancelled before the handlers go: a late SIGALRM under the default action would
    // kill the program without a message. The handlers cover convert alone, as their text blames
    // the mesh reader.
    alarm(0);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) std::signal(sig, SIG_DFL);
    if (!ok) {
        std::fprintf(stderr, "import-mesh: %s: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    // The texture of the material with the most faces that has one, made as import-picture
    // makes a texture.
    const import_mesh::material_use* textured = nullptr;
    // convert leaves the materials sorted by falling face count, so the first with a texture is
    // the one wanted: with 900 faces untextured, 400 textured and 50 textured, the 400 is taken.
    // The pointer stays good because rep.materials is not changed afterwards.
    for (const auto& m : rep.materials)
        if (!m.texture.empty()) {
            textured = &m;
            break;
        }
    import_picture::result texture;
    if (!texture_raw.empty()) {
        // A mesh without textures is an error only when --texture asked for one; otherwise the
        // object is written without it.
        if (!textured) {
            std::fprintf(stderr, "import-mesh: %s: --texture: no material of the mesh names a texture\n", in.c_str());
            return 1;
        }
        import_picture::picture picture;
        std::vector<std::string> notes;
        import_picture::options popt;
        popt.resize = true;
        // A picture outside the mesh is opened by the path built from the mesh's folder; one
        // inside is read from its bytes, and the name serves to identify it.
        const std::string& where = textured->embedded.empty() ? textured->texture_path : textured->texture;
        bool made = false;
        try {
            // The picture is converted only if reading it succeeded, so `error` keeps the message
            // of the step that failed.
            made = (textured->embedded.empty()
                        ? import_picture::read_picture(where, popt.background, picture, notes, error)
                        : import_picture::read_picture_bytes(textured->embedded, where, popt.background, picture,
                                                             notes, error)) &&
                   import_picture::convert(picture, popt, texture, error);
        } catch (const std::bad_alloc&) {
            error = "is too large to read into memory";
        }
        if (!made) {
            std::fprintf(stderr, "import-mesh: %s: the texture %s%s %s\n", in.c_str(), where.c_str(),
                         textured->embedded.empty() ? "" : " (inside the mesh)", error.c_str());
            return 1;
        }
    }
    // All outputs are staged before any is committed, so a texture that cannot be staged also
    // stops the object from being written. This is what lets exit status 1 promise that nothing is
    // written.
    std::vector<out_file::staged> files(1);
    bool staged = out_file::stage(out, std::vector<uint8_t>(s3d.begin(), s3d.end()), files[0], error);
    if (staged && !texture_raw.empty()) {
        // The object stays in files[0]; the texture and its palette take the two new places, and
        // one commit handles all three.
        files.resize(3);
        staged = out_file::stage(texture_raw, texture.raw, files[1], error);
        if (staged) staged = out_file::stage(texture_pal, std::vector<uint8_t>(texture.pal.begin(), texture.pal.end()),
                                             files[2], error);
        if (!staged) files.clear();
    } else if (!staged) {
        files.clear();
    }
    // commit is not reached unless every stage succeeded; whichever step failed has filled
    // `error`.
    if (!staged || !out_file::commit(files, error)) {
        out_file::discard(files);
        std::fprintf(stderr, "import-mesh: %s\n", error.c_str());
        return 1;
    }

    const double scale = opt.target->scale;
    // "1 face", "2 faces".
    auto count = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // These counts are taken after triangulation and joining of equal vertices but before
    // simplification, so they can differ from both the header's count and the written object's.
    std::printf("import-mesh: mesh: %s, %s%s, %s\n", count(rep.in_vertices, "vertex", "vertices").c_str(),
                count(rep.in_faces, "face", "faces").c_str(),
                rep.had_uv ? ", texture coordinates" : "", rep.open ? "open" : "closed");
    // -1 means not known, and a shortfall needs both counts. A binary STL of 3084 bytes whose
    // header says 100 faces holds (3084 - 84) / 50 = 60, so it gets the warning. read_faces, in
    // the other branch, is counted before polygons are split into triangles.
    if (rep.file_faces >= 0 && rep.file_faces_held >= 0 && rep.file_faces_held < rep.file_faces)
        std::printf("import-mesh: warning: the file's header says %ld faces, but it holds %ld: it is cut short, and "
                    "the object is the part that is there\n", rep.file_faces, rep.file_faces_held);
    else if (rep.file_faces >= 0)
        std::printf("import-mesh: the file's header says %ld faces; %zu were read\n", rep.file_faces, rep.read_faces);
    // Edges are matched by position, so a texture seam does not count as open. A lone triangle
    // gives 3 open edges, a closed cube none.
    if (rep.open)
        std::printf("import-mesh: the mesh is open: %zu edges belong to one face only (a surface, or a file cut "
                    "short%s)\n", rep.open_edges, rep.file_faces >= 0 ? "" : "; this format gives no face count to check");
    // The file's axis is only reported, never applied. Both names come from up_name, sign
    // included, so "+y" compares equal to "+y" and the hint appears only when they differ.
    const std::string up = import_mesh::up_name(opt.up);
    std::printf("import-mesh: up is the mesh's %s (%s); the file %s\n", up.c_str(),
                opt.up_given ? "--up" : "the default", rep.file_up.empty() ? "does not say which way is up"
                : ("says " + rep.file_up + (rep.file_up == up ? "" : ": --up " + rep.file_up + " follows it")).c_str());
    if (opt.rotate[0] != 0 || opt.rotate[1] != 0 || opt.rotate[2] != 0)
        std::printf("import-mesh: turned %g, %g, %g degrees about x, y, z\n", opt.rotate[0], opt.rotate[1],
                    opt.rotate[2]);
    size_t textures = 0;
    for (const auto& m : rep.materials) {
        textures += !m.texture.empty();
        std::printf("import-mesh: material '%s' on %zu face%s: %s%s\n", m.name.c_str(), m.faces, m.faces == 1 ? "" : "s",
                    m.texture.empty() ? "no texture" : ("texture " + m.texture).c_str(),
                    m.texture.empty() ? "" : m.embedded.empty() ? "" : " (inside the mesh)");
    }
    // Counts materials, not pictures: two materials sharing one picture count as two.
    if (textures > 1)
        std::printf("import-mesh: warning: the object has one texture, and %zu materials name one: every face is laid "
                    "on the texture given for the object's place (combine the pictures first, or --uv)\n", textures);
    // `textured` cannot be null here, since --texture without a textured material has already
    // returned.
    if (!texture_raw.empty())
        std::printf("import-mesh: wrote the texture %s and %s from %s (material '%s'), 256 x 256; error as the screen "
                    "shows it: mean %.2f\n", texture_raw.c_str(), texture_pal.c_str(), textured->texture.c_str(),
                    textured->name.c_str(), texture.screen_mean_error);
    else if (textured)
        std::printf("import-mesh: its texture: %s%s (--texture OUT.raw OUT.pal makes it)\n",
                    textured->texture_path.empty() ? textured->texture.c_str() : textured->texture_path.c_str(),
                    textured->embedded.empty() ? "" : ", inside the mesh");
    // Counted for one side, unlike the totals below: an open mesh cut to 10000 here can be written
    // as 20000 faces.
    if (rep.simplified_from)
        std::printf("import-mesh: simplified from %zu to %zu faces a side\n", rep.simplified_from,
                    rep.simplified_to);
    // These faces lost their area when their corners were rounded to whole file units, for example
    // to (0,0,0), (1,0,0) and (2,0,0). They are counted once, even when both sides are written.
    if (rep.degenerate)
        std::printf("import-mesh: %s too small to keep at this radius\n", count(rep.degenerate, "face", "faces").c_str());
    std::printf("import-mesh: wrote %s: %s, %s (%s), texture from %s\n", out.c_str(),
                count(rep.vertices, "vertex", "vertices").c_str(), count(rep.faces, "face", "faces").c_str(), rep.sides == 2 ? "both sides" : "one side", rep.uv.c_str());
    // The box is in the camera's axes, so y grows downwards. The radius is measured on the rounded
    // vertices and may differ slightly from the one asked for.
    std::printf("import-mesh: bounding box x %ld..%ld, y %ld..%ld, z %ld..%ld file units, radius %.0f"
                " (%.0f world units as %s, read at scale %.1f)\n",
                rep.lo[0], rep.hi[0], rep.lo[1], rep.hi[1], rep.lo[2], rep.hi[2], rep.radius, rep.radius * scale,
                opt.target->file, scale);
    // The estimate is 200 ns a face, both sides counted: 20000 faces give 4.0 ms, and the hint
    // starts above 71500 faces.
    std::printf("import-mesh: drawing it costs about %.1f ms a frame on one thread%s\n", rep.cost_ms,
                rep.cost_ms > 14.3 ? " (more than a 70 Hz frame's 14.3 ms: consider --max-faces)" : "");
    // Warnings leave the status at 0, because the files have been committed by now.
    return 0;
}
