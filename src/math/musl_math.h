// musl's functions as the library same_math_c compiles them, under names of their own.
#pragma once

extern "C" {
double musl_sin(double);
double musl_cos(double);
double musl_pow(double, double);
}
