// The mesh importer: assimp reads and flattens the scene, meshoptimizer simplifies it to
// the face budget, and the rest happens here: axes, centre and scale, texture coordinates,
// sides, and the ".s3d" text.
//
// Texture coordinates: the show's loader makes them from the numbers of each "vert" line,
// u = (x + y) T and v = (y + z) T, while the position is (x, y, z) plus the "cam" offset.
// A "cam" line before each vertex therefore places any position under any texel: the
// numbers are (u, 0, v) in units of 1/16 texel (T = 4096) and the offset is the rest.
#include "mesh_import.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <meshoptimizer.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <fstream>
#include <iterator>
#include <utility>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace import_mesh {

namespace {

struct vec3 {
    double x = 0, y = 0, z = 0;
};
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// The whole scene as one indexed triangle list.
struct triangles {
    std::vector<float> pos;  // x, y, z per vertex
    std::vector<float> uv;   // u, v per vertex (0, 0 where a mesh has none)
    std::vector<uint32_t> idx;
    bool all_uv = true;
    size_t vertices() const { return pos.size() / 3; }
    size_t faces() const { return idx.size() / 3; }
};

// Texture scale of the written file: one file unit of u or v is 1/16 texel.
constexpr int32_t txt_scale = 4096;
constexpr double units_per_texel = 65536.0 / txt_scale;

std::string lower_extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// What can be said about the file before assimp sees it: missing, unreadable, a folder, empty.
bool check_file(const std::string& path, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not a mesh file";
        return false;
    }
    // A pipe or a device could keep the reader waiting, or reading, for ever.
    if (!S_ISREG(st.st_mode)) {
        error = "is not a regular file";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (st.st_size == 0) {
        error = "is empty";
        return false;
    }
    return true;
}

bool indices_in_range(const aiScene* scene) {
    if (scene->mNumMeshes > 0 && scene->mMeshes == nullptr) return false;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        if (mesh == nullptr) return false;
        if (mesh->mNumVertices > 0 && mesh->mVertices == nullptr) return false;
        if (mesh->mNumFaces > 0 && mesh->mFaces == nullptr) return false;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices > 0 && face.mIndices == nullptr) return false;
            for (unsigned k = 0; k < face.mNumIndices; ++k)
                if (face.mIndices[k] >= mesh->mNumVertices) return false;
        }
    }
    return true;
}

// The face count a format's header gives (PLY's "element face N", binary STL's count at
// byte 80, OFF's second number) and, where the file is laid out so that it can be told
// without reading it (ASCII PLY and OFF: a line a vertex and a face; binary STL: 50 bytes
// a face), how many faces it holds. -1 where not known.
std::pair<long, long> faces_said_and_held(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(f)), {});
    const std::string head = all.substr(0, 4096);
    const std::string ext = lower_extension(path);
    auto lines_after = [&](size_t from) {
        long n = 0;
        bool text = false;
        for (size_t i = from; i < all.size(); ++i) {
            if (all[i] == '\n') {
                n += text;
                text = false;
            } else if (!std::isspace(static_cast<unsigned char>(all[i]))) {
                text = true;
            }
        }
        return n + text;
    };
    if (head.rfind("ply", 0) == 0) {
        const size_t at = head.find("element face ");
        const size_t vat = head.find("element vertex ");
        const size_t end = head.find("end_header");
        if (at == std::string::npos) return {-1, -1};
        const long said = std::atol(head.c_str() + at + 13);
        if (head.find("format ascii") == std::string::npos || vat == std::string::npos || end == std::string::npos)
            return {said, -1};
        const size_t body = head.find('\n', end);
        return {said, body == std::string::npos ? 0 : lines_after(body + 1) - std::atol(head.c_str() + vat + 15)};
    }
    if (ext == ".stl" && head.rfind("solid", 0) != 0 && all.size() >= 84) {
        uint32_t n = 0;
        std::memcpy(&n, all.data() + 80, 4);
        return {static_cast<long>(n), static_cast<long>((all.size() - 84) / 50)};
    }
    if (head.rfind("OFF", 0) == 0) {
        long v = 0, faces = 0, e = 0;
        int used = 0;
        if (std::sscanf(head.c_str() + 3, "%ld %ld %ld%n", &v, &faces, &e, &used) == 3) {
            const size_t body = head.find('\n', 3 + static_cast<size_t>(used));
            return {faces, body == std::string::npos ? 0 : lines_after(body + 1) - v};
        }
    }
    return {-1, -1};
}

// What a scene's metadata says is up (FBX and Collada say; glTF is y-up by definition).
std::string file_up_axis(const aiScene* scene, const std::string& path) {
    int axis = -1, sign = 1;
    if (scene->mMetaData) {
        scene->mMetaData->Get("UpAxis", axis);
        scene->mMetaData->Get("UpAxisSign", sign);
    }
    if (axis >= 0 && axis <= 2) return up_name({axis, sign < 0 ? -1 : 1});
    const std::string ext = lower_extension(path);
    if (ext == ".gltf" || ext == ".glb") return "+y";
    return "";
}

void note_materials(const aiScene* scene, const std::string& path, const std::vector<size_t>& faces_of,
                    report& rep) {
    const std::string folder = path.find_last_of('/') == std::string::npos ? "" : path.substr(0, path.find_last_of('/') + 1);
    std::map<unsigned, size_t> faces;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) faces[scene->mMeshes[m]->mMaterialIndex] += faces_of[m];
    for (const auto& [index, n] : faces) {
        if (n == 0) continue;
        material_use use;
        use.faces = n;
        if (index < scene->mNumMaterials && scene->mMaterials[index]) {
            const aiMaterial* mat = scene->mMaterials[index];
            aiString name;
            if (mat->Get(AI_MATKEY_NAME, name) == AI_SUCCESS) use.name = name.C_Str();
            aiString file;
            for (aiTextureType type : {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR})
                if (mat->GetTexture(type, 0, &file) == AI_SUCCESS && file.length > 0) break;
            use.texture = file.C_Str();
        }
        if (!use.texture.empty()) {
            if (const aiTexture* tex = scene->GetEmbeddedTexture(use.texture.c_str())) {
                // A compressed picture file inside the mesh (mHeight 0); raw texels are rare
                // and not taken.
                if (tex->mHeight == 0 && tex->pcData)
                    use.embedded.assign(reinterpret_cast<const uint8_t*>(tex->pcData),
                                        reinterpret_cast<const uint8_t*>(tex->pcData) + tex->mWidth);
            } else {
                std::string rel = use.texture;
                for (char& c : rel)
                    if (c == '\\') c = '/';
                use.texture_path = !rel.empty() && rel[0] == '/' ? rel : folder + rel;
            }
        }
        rep.materials.push_back(std::move(use));
    }
    std::stable_sort(rep.materials.begin(), rep.materials.end(),
                     [](const material_use& a, const material_use& b) { return a.faces > b.faces; });
}

bool read_scene(const std::string& path, triangles& t, report& rep, std::string& error) {
    Assimp::Importer importer;
    // Points and lines are not faces: leave them out of the scene.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                           aiProcess_PreTransformVertices | aiProcess_FlipUVs;
    // The loaders' output is checked before any post-processing step runs on it: those
    // steps trust the indices, and a damaged file can give indices past the vertices.
    const aiScene* scene = importer.ReadFile(path, 0);
    if (scene != nullptr && !indices_in_range(scene)) {
        error = "is damaged: a face names a vertex the mesh does not have";
        return false;
    }
    if (scene != nullptr) {
        rep.file_up = file_up_axis(scene, path);
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) rep.read_faces += scene->mMeshes[m]->mNumFaces;
    }
    if (scene != nullptr) scene = importer.ApplyPostProcessing(flags);
    if (scene == nullptr) {
        const std::string ext = lower_extension(path);
        const std::string why = importer.GetErrorString();
        // Points and lines are taken out before the scene is flattened, which then finds
        // no mesh left: the file has no faces.
        if (why.find("No output meshes") != std::string::npos || why.find("No meshes remaining") != std::string::npos ||
            why.find("no faces") != std::string::npos)
            error = "has no faces (nothing but points, lines or empty meshes)";
        else if (!importer.IsExtensionSupported(ext.empty() ? ".none" : ext))
            error = "is not in a format assimp knows" +
                    (ext.empty() ? std::string(" (and has no extension)") : " (extension " + ext + ")") +
                    ": " + importer.GetErrorString();
        else
            error = std::string("cannot be read as a mesh: ") + importer.GetErrorString();
        return false;
    }
    std::vector<size_t> faces_of(scene->mNumMeshes, 0);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
        const uint32_t base = static_cast<uint32_t>(t.vertices());
        const bool has_uv = mesh->HasTextureCoords(0);
        size_t used = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3) continue;
            for (unsigned k = 0; k < 3; ++k)
                if (face.mIndices[k] >= mesh->mNumVertices) {
                    error = "has a face that names a vertex it does not have";
                    return false;
                }
            for (unsigned k = 0; k < 3; ++k) t.idx.push_back(base + face.mIndices[k]);
            ++used;
        }
        faces_of[m] = used;
        if (used == 0) continue;
        t.all_uv = t.all_uv && has_uv;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            t.pos.insert(t.pos.end(), {p.x, p.y, p.z});
            if (has_uv)
                t.uv.insert(t.uv.end(), {mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y});
            else
                t.uv.insert(t.uv.end(), {0.0f, 0.0f});
        }
    }
    if (t.faces() == 0) {
        error = "has no faces (nothing but points, lines or empty meshes)";
        return false;
    }
    note_materials(scene, path, faces_of, rep);
    if (t.vertices() > UINT32_MAX / 2) {
        error = "has too many vertices";
        return false;
    }
    return true;
}

bool check_coordinates(const triangles& t, std::string& error) {
    // Beyond this the bounding box and the scale lose every digit of the shape.
    constexpr double huge = 1e30;
    for (size_t i = 0; i < t.pos.size(); ++i) {
        const double c = t.pos[i];
        if (!std::isfinite(c) || std::fabs(c) > huge) {
            char text[160];
            std::snprintf(text, sizeof text, "vertex %zu has a coordinate that is %s (%g)", i / 3,
                          std::isfinite(c) ? "too large" : "not a finite number", c);
            error = text;
            return false;
        }
    }
    return true;
}

// Vertices of equal position share one number, whatever their texture coordinates.
std::vector<uint32_t> welded(const triangles& t) {
    std::map<std::tuple<float, float, float>, uint32_t> seen;
    std::vector<uint32_t> id(t.vertices());
    for (size_t v = 0; v < t.vertices(); ++v) {
        auto key = std::make_tuple(t.pos[3 * v], t.pos[3 * v + 1], t.pos[3 * v + 2]);
        id[v] = seen.emplace(key, static_cast<uint32_t>(seen.size())).first->second;
    }
    return id;
}

// Open: some edge belongs to one face only. Returns how many do.
size_t open_edges(const triangles& t) {
    const std::vector<uint32_t> id = welded(t);
    std::unordered_map<uint64_t, int> edges;
    for (size_t f = 0; f < t.faces(); ++f)
        for (int k = 0; k < 3; ++k) {
            uint64_t a = id[t.idx[3 * f + k]], b = id[t.idx[3 * f + (k + 1) % 3]];
            if (a > b) std::swap(a, b);
            ++edges[a << 32 | b];
        }
    size_t open = 0;
    for (const auto& e : edges) open += e.second == 1;
    return open;
}

bool simplify(triangles& t, size_t target_faces) {
    std::vector<uint32_t> out(t.idx.size());
    const size_t target = target_faces * 3;
    size_t n = meshopt_simplify(out.data(), t.idx.data(), t.idx.size(), t.pos.data(), t.vertices(),
                                3 * sizeof(float), target, 1.0f, 0, nullptr);
    if (n > target)
        n = meshopt_simplifySloppy(out.data(), t.idx.data(), t.idx.size(), t.pos.data(), t.vertices(),
                                   3 * sizeof(float), target, 1.0f, nullptr);
    if (n > target || n == 0) return false;
    out.resize(n);
    t.idx = std::move(out);
    return true;
}

// The mesh's axes (right-handed, `up` pointing up) into the camera's (x right, y down, z
// away): a turn that takes the up axis to y, the --rotate turns about x, y and z in that
// order, then a half turn about x. Every step is a rotation, so windings keep their sense.
struct axes {
    double m[3][3];
    vec3 apply(vec3 p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
    }
    axes then(const axes& next) const {
        axes r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) r.m[i][j] += next.m[i][k] * m[k][j];
        return r;
    }
};

axes turn(int axis, double degrees) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    // Whole quarter turns exactly.
    auto exact = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : std::fabs(std::fabs(v) - 1) < 1e-12 ? std::round(v) : v; };
    const double cc = exact(c), ss = exact(s);
    switch (axis) {
    case 0: return {{{1, 0, 0}, {0, cc, -ss}, {0, ss, cc}}};
    case 1: return {{{cc, 0, ss}, {0, 1, 0}, {-ss, 0, cc}}};
    default: return {{{cc, -ss, 0}, {ss, cc, 0}, {0, 0, 1}}};
    }
}

axes camera_axes(const options& opt) {
    // The up axis to +y.
    axes r = turn(0, 0);
    const up_axis up = opt.up;
    if (up.axis == 0) r = turn(2, up.sign > 0 ? 90 : -90);
    else if (up.axis == 2) r = turn(0, up.sign > 0 ? -90 : 90);
    else if (up.sign < 0) r = turn(2, 180);
    for (int a = 0; a < 3; ++a)
        if (opt.rotate[a] != 0) r = r.then(turn(a, opt.rotate[a]));
    return r.then(turn(0, 180));
}

struct corner {
    long x, y, z;  // position, file units
    double u, v;   // texels
};

double projected_u(vec3 p) { return (std::atan2(p.z, p.x) / (2 * M_PI) + 0.5) * 256.0; }

}  // namespace

std::string up_name(const up_axis& up) {
    return std::string(up.sign < 0 ? "-" : "+") + "xyz"[std::clamp(up.axis, 0, 2)];
}

double draw_cost_ms(size_t faces) {
    // The camera's draw of imported meshes on one thread costs about 190 ns a face, from
    // 768 to 68 534 faces: `bench --data DIR --only "scene 1"` with each mesh as the first
    // object, less the same frame with an empty object (143 us), divided by the faces:
    // 139 to 234 ns a face over nine meshes (bunny 190, armadillo 178, dragon 197). Faces of
    // a mesh at the show's size cover few pixels each, so the count, not the fill, decides.
    constexpr double ns_per_face = 200;
    return static_cast<double>(faces) * ns_per_face / 1e6;
}

bool convert(const std::string& path, const options& opt, std::string& s3d, report& rep, std::string& error) {
    if (!check_file(path, error)) return false;
    triangles t;
    if (!read_scene(path, t, rep, error)) return false;
    if (!check_coordinates(t, error)) return false;
    rep.in_vertices = t.vertices();
    rep.in_faces = t.faces();
    rep.had_uv = t.all_uv;

    rep.open_edges = open_edges(t);
    rep.open = rep.open_edges > 0;
    std::tie(rep.file_faces, rep.file_faces_held) = faces_said_and_held(path);
    rep.sides = opt.sides != 0 ? opt.sides : (rep.open ? 2 : 1);
    const size_t budget = static_cast<size_t>(opt.max_faces) / static_cast<size_t>(rep.sides);
    if (t.faces() > budget) {
        char text[200];
        if (!opt.simplify) {
            std::snprintf(text, sizeof text, "has %zu faces%s, more than the budget of %ld (--max-faces)",
                          t.faces() * rep.sides, rep.sides == 2 ? " with both sides" : "", opt.max_faces);
            error = text;
            return false;
        }
        rep.simplified_from = t.faces();
        const bool simplified = simplify(t, budget);
        rep.simplified_to = t.faces();
        if (!simplified) {
            std::snprintf(text, sizeof text, "has %zu faces and cannot be simplified to %zu (--max-faces %ld)",
                          rep.simplified_from, budget, opt.max_faces);
            error = text;
            return false;
        }
    }

    // Centre on the bounding box of the vertices in use, scale the farthest to the radius.
    std::vector<char> used(t.vertices(), 0);
    for (uint32_t i : t.idx) used[i] = 1;
    vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    std::vector<vec3> p(t.vertices());
    const axes to_camera = camera_axes(opt);
    for (size_t v = 0; v < t.vertices(); ++v) {
        p[v] = to_camera.apply({t.pos[3 * v], t.pos[3 * v + 1], t.pos[3 * v + 2]});
        if (!used[v]) continue;
        lo = {std::min(lo.x, p[v].x), std::min(lo.y, p[v].y), std::min(lo.z, p[v].z)};
        hi = {std::max(hi.x, p[v].x), std::max(hi.y, p[v].y), std::max(hi.z, p[v].z)};
    }
    const vec3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    double far = 0;
    for (size_t v = 0; v < t.vertices(); ++v)
        if (used[v]) far = std::max(far, length(p[v] - centre));
    if (!(far > 0) || !std::isfinite(far)) {
        error = far > 0 ? "has coordinates too large to measure" : "has all its vertices at one point";
        return false;
    }
    const double radius = opt.radius > 0 ? opt.radius : opt.target->radius;
    const double k = radius / far;
    for (vec3& q : p) q = {(q.x - centre.x) * k, (q.y - centre.y) * k, (q.z - centre.z) * k};
    const vec3 extent{(hi.x - lo.x) * k / 2, (hi.y - lo.y) * k / 2, (hi.z - lo.z) * k / 2};

    // Texture coordinates, in texels, per corner of each face.
    uv_source uv = opt.uv;
    if (uv == uv_source::automatic) uv = t.all_uv ? uv_source::mesh : uv_source::spherical;
    if (uv == uv_source::mesh && !t.all_uv) {
        error = "has no texture coordinates (or not on every mesh); choose --uv planar, cylindrical or spherical";
        return false;
    }
    static const char* uv_names[] = {"", "the mesh", "planar projection", "cylindrical projection",
                                     "spherical projection"};
    rep.uv = uv_names[static_cast<int>(uv)];
    auto texel = [&](uint32_t v) -> std::array<double, 2> {
        const vec3 q = p[v];
        switch (uv) {
        case uv_source::planar:
            return {(q.x + extent.x) / std::max(1e-9, 2 * extent.x) * 256.0,
                    (q.y + extent.y) / std::max(1e-9, 2 * extent.y) * 256.0};
        case uv_source::cylindrical:
            return {projected_u(q), (q.y + extent.y) / std::max(1e-9, 2 * extent.y) * 256.0};
        case uv_source::spherical: {
            const double r = std::max(1e-9, length(q));
            return {projected_u(q), std::acos(std::clamp(-q.y / r, -1.0, 1.0)) / M_PI * 256.0};
        }
        default: {
            double u = t.uv[2 * v], w = t.uv[2 * v + 1];
            if (!std::isfinite(u)) u = 0;
            if (!std::isfinite(w)) w = 0;
            return {u * 256.0, w * 256.0};
        }
        }
    };

    // Corners: position rounded to file units, texels made continuous across each face and
    // brought near 0 (the texture repeats every 256 texels).
    std::vector<std::array<corner, 3>> faces;
    faces.reserve(t.faces());
    for (size_t f = 0; f < t.faces(); ++f) {
        std::array<corner, 3> c;
        for (int j = 0; j < 3; ++j) {
            const uint32_t v = t.idx[3 * f + j];
            const auto [u, w] = texel(v);
            c[j] = {std::lround(p[v].x), std::lround(p[v].y), std::lround(p[v].z), u, w};
        }
        const bool wraps = uv == uv_source::cylindrical || uv == uv_source::spherical;
        for (double corner::*axis : {&corner::u, &corner::v}) {
            if (wraps && axis == &corner::u) {
                double mn = 1e300, mx = -1e300;
                for (auto& q : c) mn = std::min(mn, q.*axis), mx = std::max(mx, q.*axis);
                if (mx - mn > 128)
                    for (auto& q : c)
                        if (q.*axis < 128) q.*axis += 256;
            }
            double mn = 1e300;
            for (auto& q : c) mn = std::min(mn, q.*axis);
            const double shift = 256.0 * std::floor(mn / 256.0);
            for (auto& q : c) q.*axis -= shift;
        }
        const vec3 a{double(c[0].x), double(c[0].y), double(c[0].z)};
        const vec3 b{double(c[1].x), double(c[1].y), double(c[1].z)};
        const vec3 d{double(c[2].x), double(c[2].y), double(c[2].z)};
        const vec3 n = cross(b - a, d - a);
        if (n.x == 0 && n.y == 0 && n.z == 0) {
            ++rep.degenerate;
            continue;
        }
        faces.push_back(c);
    }
    if (faces.empty()) {
        error = "has no face left with an area at this radius";
        return false;
    }

    // One written vertex per distinct (position, texel) corner.
    std::map<std::tuple<long, long, long, long, long>, int> index;
    std::vector<std::array<long, 5>> verts;
    std::vector<std::array<int, 3>> tris;
    for (const auto& c : faces) {
        std::array<int, 3> tri;
        for (int j = 0; j < 3; ++j) {
            // Far past any texture repeat the numbers would leave 32 bits: held at 2^26 units.
            constexpr double cap = 67108864.0;
            const long un = std::lround(std::clamp(c[j].u * units_per_texel, -cap, cap));
            const long vn = std::lround(std::clamp(c[j].v * units_per_texel, -cap, cap));
            auto key = std::make_tuple(c[j].x, c[j].y, c[j].z, un, vn);
            auto [it, fresh] = index.emplace(key, static_cast<int>(verts.size()));
            if (fresh) verts.push_back({c[j].x, c[j].y, c[j].z, un, vn});
            tri[j] = it->second;
        }
        tris.push_back(tri);
    }

    rep.vertices = verts.size() * static_cast<size_t>(rep.sides);
    rep.faces = tris.size() * static_cast<size_t>(rep.sides);
    rep.lo = {LONG_MAX, LONG_MAX, LONG_MAX};
    rep.hi = {LONG_MIN, LONG_MIN, LONG_MIN};
    for (const auto& v : verts) {
        for (int a = 0; a < 3; ++a) rep.lo[a] = std::min(rep.lo[a], v[a]), rep.hi[a] = std::max(rep.hi[a], v[a]);
        rep.radius = std::max(rep.radius, std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]));
    }
    rep.cost_ms = draw_cost_ms(rep.faces);

    // The text. Both sides: a second layer of the same corners with the faces reversed, so
    // that each layer's corner normals (summed from its own faces) point out of its side.
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    for (char& ch : name)
        if (ch == '\n' || ch == '\r') ch = ' ';
    s3d.clear();
    char line[160];
    std::snprintf(line, sizeof line, "# made by import-mesh from %.60s: %zu vertices, %zu faces\n", name.c_str(),
                  rep.vertices, rep.faces);
    s3d += line;
    std::snprintf(line, sizeof line, "side1 1\nside2 0\ntxt_scale %d\n", static_cast<int>(txt_scale));
    s3d += line;
    for (int layer = 0; layer < rep.sides; ++layer) {
        if (rep.sides == 2) s3d += layer == 0 ? "# front side\n" : "# back side\n";
        for (const auto& v : verts) {
            // numbers (u, 0, v); offset = position - numbers
            std::snprintf(line, sizeof line, "cam %ld %ld %ld\nvert %ld 0 %ld\n", v[0] - v[3], v[1], v[2] - v[4],
                          v[3], v[4]);
            s3d += line;
        }
        const int base = layer * static_cast<int>(verts.size());
        for (const auto& f : tris) {
            if (layer == 0)
                std::snprintf(line, sizeof line, "plane %d %d %d\n", f[0] + base, f[1] + base, f[2] + base);
            else
                std::snprintf(line, sizeof line, "plane %d %d %d\n", f[2] + base, f[1] + base, f[0] + base);
            s3d += line;
        }
    }
    return true;
}

}  // namespace import_mesh
