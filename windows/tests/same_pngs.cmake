# The PNG pictures of a stretch of the show from capture.exe (under EMULATOR) and from the
# native capture, which must be the same files byte for byte:
#   cmake -DPROGRAM=capture.exe -DEMULATOR=wine -DNATIVE=capture -DDATA=data -DOUT=dir -P same_pngs.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/windows ${OUT}/native)
set(range --from-frame 3000 --to-frame 3020)
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --data ${DATA} --png ${OUT}/windows ${range} RESULT_VARIABLE a
                OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${NATIVE} --data ${DATA} --png ${OUT}/native ${range} RESULT_VARIABLE b
                OUTPUT_QUIET ERROR_QUIET)
if(NOT a EQUAL 0 OR NOT b EQUAL 0)
  message(FATAL_ERROR "capture ended with status ${a} (Windows) and ${b} (native)")
endif()
file(GLOB native_files RELATIVE ${OUT}/native ${OUT}/native/*.png)
file(GLOB windows_files RELATIVE ${OUT}/windows ${OUT}/windows/*.png)
list(LENGTH native_files n)
if(n EQUAL 0 OR NOT native_files STREQUAL windows_files)
  message(FATAL_ERROR "the pictures differ in their names: ${windows_files} against ${native_files}")
endif()
foreach(f ${native_files})
  file(MD5 ${OUT}/native/${f} x)
  file(MD5 ${OUT}/windows/${f} y)
  if(NOT x STREQUAL y)
    message(FATAL_ERROR "${f} differs")
  endif()
endforeach()
message(STATUS "${n} pictures, the same bytes")
file(REMOVE_RECURSE ${OUT})
