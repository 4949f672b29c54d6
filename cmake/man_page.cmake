# Writes OUT, the gzipped manual page (section 1) of PROGRAM installed as NAME, made by
# help2man from the program's own --help text, so that the page and --help never differ.
# SUMMARY is the page's one-line description; VERSION the release.
#
# help2man runs the program under its installed name through a small script that gives the
# usage lines the form help2man looks for ("Usage: NAME ...", "  or: NAME ...").
cmake_path(GET OUT PARENT_PATH dir)
set(work ${dir}/${NAME}.work)
file(MAKE_DIRECTORY ${work})
file(WRITE ${work}/${NAME} "#!/bin/bash
(exec -a ${NAME} \"${PROGRAM}\" \"$@\") | sed -e '/^usage:/{s/^usage: [^ ]*/Usage: ${NAME}/;:a;n;s/^       [^ ][^ ]* /  or: ${NAME} /;ta}'
")
file(CHMOD ${work}/${NAME} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --version-string=${VERSION}
                        "--name=${SUMMARY}" "--source=kuvakalastamo ${VERSION}" --manual=kuvakalastamo
                        --output=${work}/${NAME}.1 ${work}/${NAME}
                TIMEOUT 60 RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man could not make the manual page of ${NAME}")
endif()
execute_process(COMMAND gzip -9n -c ${work}/${NAME}.1 OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip could not compress the manual page of ${NAME}")
endif()
file(REMOVE_RECURSE ${work})
