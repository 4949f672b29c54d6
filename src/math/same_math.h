// The engine's sine, cosine and power: one implementation (musl's, compiled into the
// program) in every build, so that the results have the same bits on every platform and
// C library. The C library's own functions differ in the last bit on some arguments, and
// the engine truncates what it computes from them into coordinates and colours.
#pragma once

extern "C" {
double musl_sin(double);
double musl_cos(double);
double musl_pow(double, double);
}

namespace same_math {

inline double sin(double x) { return musl_sin(x); }
inline double cos(double x) { return musl_cos(x); }
inline double pow(double x, double y) { return musl_pow(x, y); }

}  // namespace same_math
