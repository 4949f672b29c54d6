// What a file is by its first bytes, for the tools' messages: a picture or a mesh given
// under another name ("texture.raw" that is a PNG, "object.s3d" that is an OBJ) is named.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The format the bytes start with ("a PNG picture", "a Wavefront OBJ mesh", ...); "" when
// they are none the tools know.
inline std::string sniffed_format(const uint8_t* b, size_t n) {
    auto starts = [&](const char* magic, size_t at = 0) {
        const size_t m = std::strlen(magic);
        return n >= at + m && std::memcmp(b + at, magic, m) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n")) return "a PNG picture";
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "a JPEG picture";
    if (starts("GIF87a") || starts("GIF89a")) return "a GIF picture";
    if (starts("RIFF") && starts("WEBP", 8)) return "a WebP picture";
    if (starts("BM") && n >= 26 && b[14] >= 12 && b[15] == 0 && b[16] == 0 && b[17] == 0) return "a BMP picture";
    if (starts("II*") || starts("MM\0*")) return "a TIFF picture";
    if (starts("Extended Module: ")) return "an XM module";
    if (starts("glTF")) return "a binary glTF mesh";
    if (starts("Kaydara FBX Binary")) return "an FBX mesh";
    if (starts("ply\n") || starts("ply\r\n")) return "a PLY mesh";
    if (starts("solid ")) return "an STL mesh";
    if (starts("PK\x03\x04")) return "a zip archive";
    if (starts("JASC-PAL")) return "a palette";
    // Text meshes: an OBJ has lines "v x y z" and "f a b c"; the show's objects "vert".
    const std::string head(reinterpret_cast<const char*>(b), std::min<size_t>(n, 4096));
    const bool obj_vertex = head.rfind("v ", 0) == 0 || head.find("\nv ") != std::string::npos;
    const bool obj_face = head.find("\nf ") != std::string::npos;
    if (obj_vertex && (obj_face || head.find("\nvn ") != std::string::npos || head.find("\nvt ") != std::string::npos))
        return "a Wavefront OBJ mesh";
    return "";
}

inline std::string sniffed_format(const std::string& bytes) {
    return sniffed_format(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
