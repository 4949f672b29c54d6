# The one version of everything this repository makes: the programs, the Debian package,
# the web site and the Windows zip. Included by the native and the web build.
set(kuvakalastamo_version 1.0.0)

# version_library(TARGET): a static library `TARGET` with `version.h` on its include path,
# whose `version_line()` gives "kuvakalastamo 1.0.0" and, where the source is a git
# checkout, the commit it was built from. The commit is looked up at every build, and the
# one source that holds it is rewritten only when it changes.
function(version_library target)
  set(out ${CMAKE_BINARY_DIR}/generated)
  add_custom_target(${target}_stamp
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${kuvakalastamo_source_dir} -DOUT=${out}/version.cpp
            -DVERSION=${kuvakalastamo_version} -P ${kuvakalastamo_source_dir}/cmake/write_version.cmake
    BYPRODUCTS ${out}/version.cpp
    COMMENT "Version stamp"
    VERBATIM)
  add_library(${target} STATIC ${out}/version.cpp)
  add_dependencies(${target} ${target}_stamp)
  target_include_directories(${target} PUBLIC ${kuvakalastamo_source_dir}/src/version)
endfunction()

set(kuvakalastamo_source_dir ${CMAKE_CURRENT_LIST_DIR}/..)
