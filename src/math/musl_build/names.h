/* Forced into every musl source this library compiles: its functions get names of their own
   (musl_sin, musl___rem_pio2, ...), so that they neither replace nor collide with the C
   library's functions of the same name, which the rest of a program (SDL, libxmp) keeps
   using. `hidden` is musl's mark for library-internal symbols; here they are plain. */
#define hidden
#define sin musl_sin
#define cos musl_cos
#define pow musl_pow
#define log musl_log
#define powf musl_powf
#define __sin musl___sin
#define __cos musl___cos
#define __rem_pio2 musl___rem_pio2
#define __rem_pio2_large musl___rem_pio2_large
#define __math_divzero musl___math_divzero
#define __math_divzerof musl___math_divzerof
#define __math_invalid musl___math_invalid
#define __math_invalidf musl___math_invalidf
#define __math_oflow musl___math_oflow
#define __math_oflowf musl___math_oflowf
#define __math_uflow musl___math_uflow
#define __math_uflowf musl___math_uflowf
#define __math_xflow musl___math_xflow
#define __math_xflowf musl___math_xflowf
#define __exp_data musl___exp_data
#define __exp2f_data musl___exp2f_data
#define __log_data musl___log_data
#define __pow_log_data musl___pow_log_data
#define __powf_log2_data musl___powf_log2_data
