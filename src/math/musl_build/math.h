/* What musl's math sources take from <math.h>, for compiling them with any C library:
   the evaluation types of x86-64 and arm64 (SSE2 or NEON, no excess precision), infinity,
   and the functions they call whose results are exact in every C library. */
#ifndef MUSL_BUILD_MATH_H
#define MUSL_BUILD_MATH_H

typedef double double_t;
typedef float float_t;
#define INFINITY __builtin_inff()

double fabs(double);
double floor(double);
double scalbn(double, int);
double sqrt(double);

#endif
