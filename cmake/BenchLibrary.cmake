# Helpers shared by every deliverable's CMakeLists.

# bench_version_exports(<target> <major> <minor> <patch> <tweak>)
# Gives a library the four plain-named version exports.
function(bench_version_exports target major minor patch tweak)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_exports.cpp)
  set(VERSION_MAJOR ${major})
  set(VERSION_MINOR ${minor})
  set(VERSION_PATCH ${patch})
  set(VERSION_TWEAK ${tweak})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionExports.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# bench_add_tests(<name> SOURCES ... LIBS ...)
# One GoogleTest binary per library, with HOME and the XDG folders sandboxed.
function(bench_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE bench_test_main ${ARG_LIBS})
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
