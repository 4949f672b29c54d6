/*
 * Passes each argument and result through unchanged, so musl's exact bits reach the caller.
 */
#include "math/same_math.h"

#include "math/musl_math.h"

namespace same_math {

double sin(double x) { return musl_sin(x); }
double cos(double x) { return musl_cos(x); }
double pow(double x, double y) { return musl_pow(x, y); }

}  // namespace same_math
