/* No architecture-specific floating-point barriers: libm.h's portable ones serve. */
