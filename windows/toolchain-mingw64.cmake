# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers (the POSIX-threads
# variant, whose libstdc++ has std::thread). Programs are run by wine where a build step or a
# test needs to run one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")
# Libraries and headers of the target: mingw-w64's own root and the folder where the
# cross-built dependencies are installed (given by windows/build.sh).
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${WINDOWS_DEPS_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(wine_program wine)
  if(wine_program)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_program})
  endif()
endif()
