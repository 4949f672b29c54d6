// Row bands of the textures, shared by the texture painter (pictures.cpp) and the objects
// (objects.cpp), which fit each part's texture coordinates into its band. Rows v0..v1-1.
#pragma once

namespace mk {

struct band {
    double v0, v1;
};

// "texture" (the perch): the body band wraps through row 0.
constexpr band fish_body{-92, 92};
constexpr band fish_fin{100, 132};
constexpr band fish_eye{136, 160};
constexpr double fish_eye_u = 128, fish_eye_v = 148;  // centre of the painted eye
constexpr double fish_eye_radius = 11;                 // in texels, = file units of the disc

// "vasara"
constexpr band hammer_head{4, 124};
constexpr band hammer_handle{134, 252};

// "sirppi"
constexpr band sickle_blade{4, 150};
constexpr band sickle_handle{162, 252};

// "pullo"
constexpr band bottle_glass{2, 154};
constexpr band bottle_label{160, 222};
constexpr band bottle_cap{226, 254};

// "greets": line i (0..2) of the names uses rows 85 i + 10 .. 85 i + 75.
constexpr double greets_band_rows = 85;
constexpr band greets_line(int i) { return {greets_band_rows * i + 10, greets_band_rows * i + 75}; }

}  // namespace mk
