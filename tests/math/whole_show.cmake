# Runs a capture program on the whole show (every 7th frame, the polls, the sound) and
# compares the three files with the checksums they have had since the show was first made:
#   cmake -DPROGRAM=capture -DEMULATOR=wine -DDATA=data -DOUT=dir [-DTHREADS=N] -P whole_show.cmake
# EMULATOR (a list, may be empty) runs a program of another system, as wine for Windows.
# THREADS, when given, is the program's --threads (else the program's own choice, which
# follows the machine's processors).
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(threads)
if(THREADS)
  set(threads --threads ${THREADS})
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --data ${DATA} --frames ${OUT}/frames --every 7
                        --polls ${OUT}/polls --wav ${OUT}/sound.wav ${threads}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with status ${status}")
endif()
set(expected_frames a01fc68ecd995294f17f5a3f6ac96795)
set(expected_polls 266d361a312357621d24c04b0a591fc4)
set(expected_sound.wav 65380cbdf71ec65c276b46cd65943f54)
set(failed FALSE)
foreach(name frames polls sound.wav)
  file(MD5 ${OUT}/${name} sum)
  if(NOT sum STREQUAL expected_${name})
    message(SEND_ERROR "${name}: MD5 ${sum}, expected ${expected_${name}}")
    set(failed TRUE)
  else()
    message(STATUS "${name}: ${sum} as expected")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
if(failed)
  message(FATAL_ERROR "the whole show's files differ")
endif()
