# Writes OUT, the source of `version_line()`, from VERSION and the commit of SOURCE_DIR's
# git checkout (none where git or the checkout is missing, as in a source tarball).
set(commit "")
find_program(GIT git)
if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(commit "")
  endif()
endif()
set(line "kuvakalastamo ${VERSION}")
if(commit)
  set(line "${line} (git ${commit})")
endif()
file(CONFIGURE OUTPUT ${OUT} CONTENT "// Made by cmake/write_version.cmake at build time.
#include \"version.h\"

const char* version_line() { return \"${line}\"; }
const char* version_number() { return \"${VERSION}\"; }
")
