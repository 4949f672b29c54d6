// Forced into every libxmp source of the Windows build: its pow, powf and log calls go to
// the program's own copies of those functions, which give the same bits as the Linux C
// library on the song's inputs (the sound is then the same to the byte).
#pragma once
#include <math.h>

#ifdef __cplusplus
extern "C" {
#endif
double musl_pow(double, double);
float musl_powf(float, float);
double musl_log(double);
#ifdef __cplusplus
}
#endif

#define pow musl_pow
#define powf musl_powf
#define log musl_log
