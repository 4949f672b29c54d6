// The engine's sine, cosine and power: one implementation (musl's, compiled into the
// program) in every build, so that the results have the same bits on every platform and
// C library. The C library's own functions differ in the last bit on some arguments, and
// the engine truncates what it computes from them into coordinates and colours.
#pragma once

namespace same_math {

double sin(double x);
double cos(double x);
double pow(double x, double y);

}  // namespace same_math
