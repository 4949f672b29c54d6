/* musl's data headers include <features.h> for `hidden`, which names.h gives. Where the C
   library has a features.h of its own (glibc's, which its other headers need), that one. */
#if defined(__has_include_next)
#if __has_include_next(<features.h>)
#include_next <features.h>
#endif
#endif
