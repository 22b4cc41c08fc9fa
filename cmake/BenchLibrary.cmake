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

# bench_runtime_files(<target> FOLDER <folder below bin, or .> FILES ...)
# Data the programs load at run time: copied into build/bin/<folder> by the
# target <target> (built with everything) and installed the same way. One command copies a
# target's files (those that differ): a command for each file started two cmake processes, half a
# minute of a first build for the 700 files. (A copy removed by hand comes back with the next
# change of its target's files.)
function(bench_runtime_files target)
  cmake_parse_arguments(ARG "" "FOLDER" "FILES" ${ARGN})
  set(folder ${CMAKE_BINARY_DIR}/bin/${ARG_FOLDER})
  set(copies)
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(name ${file} NAME)
    list(APPEND copies ${folder}/${name})
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    BYPRODUCTS ${copies}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARG_FILES} ${folder}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARG_FILES}
    COMMENT "Copying ${target} beside the executables"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
  install(FILES ${ARG_FILES} DESTINATION bin/${ARG_FOLDER})
endfunction()

# The analyzer's files folder (AnalyzersManager::getAnalyzerPath) as the test computer sees it:
# the analyzer computer's path taken relative to the working folder.
set(BENCH_ANALYZER_FILES_FOLDER "C:\\ProgramData/Norvane Test Suite/Quorren/Lecroy")

# bench_analyzer_local_files(<target> FILES ...)
# Local copies of analyzer files (verification scripts, traffic data) that tests look for on the
# test computer: copied by <target> (built with everything) into the analyzer's files folder
# below build/bin and installed the same way, so that programs run from their own folder find
# them. The folder's name holds a backslash, which CMake's own file commands would take for a
# separator: plain mkdir and cp make the copies, and one stamp stands for them as make's target.
function(bench_analyzer_local_files target)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  set(folder "${CMAKE_BINARY_DIR}/bin/${BENCH_ANALYZER_FILES_FOLDER}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND mkdir -p "${folder}"
    COMMAND cp ${ARG_FILES} "${folder}/"
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARG_FILES}
    COMMENT "Copying the local copies of analyzer files beside the executables"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
  string(REPLACE ";" "' '" quoted "'${ARG_FILES}'")
  string(REPLACE "\\" "\\\\" escaped "${BENCH_ANALYZER_FILES_FOLDER}")
  install(CODE "
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${escaped}\")
    execute_process(COMMAND sh -c \"mkdir -p \\\"\$1\\\" && cp ${quoted} \\\"\$1/\\\"\" sh \"\${folder}\"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"Cannot install the local copies of analyzer files into \${folder}\")
    endif()")
endfunction()

# Precompiled headers, for builds made from scratch without a compiler cache (CI's sanitizer
# builds): the standard library's headers (and GoogleTest's, for the test binaries) are compiled
# once for each kind of target and every target of that kind reuses them, where each batch parsed
# them again. The compiler refuses a precompiled header made with other options, so the kinds are
# what differs: the fuzzer's coverage, the test binaries' own settings. No Qt header: Qt's keyword
# macros (slots, signals, emit) would then reach sources that use those words as names, and CI
# would fail where every other build passes. Off by default; the Makefile turns them on for the
# sanitizer builds when no compiler cache is in use (a compiler cache does not reuse objects built
# with them), not for gcc's build, where they bring out gcc 12's false array-bounds warnings in
# the standard library's inlined strings.
option(BENCH_PCH "Precompile the standard library's headers once for each kind of target" OFF)
set(BENCH_PCH_HEADERS
  <algorithm> <atomic> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <string> <string_view> <vector>)

# bench_targets_below(<var> <folder>): the targets defined in the folder and its sub-folders.
function(bench_targets_below var folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    bench_targets_below(below ${sub})
    list(APPEND targets ${below})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

# bench_share_precompiled_headers(): once every target is defined, gives each compiled target the
# precompiled headers of its kind. Every target then compiles position-independent code, as those
# that use Qt already do (Qt asks for it), so that programs and libraries share one kind.
function(bench_share_precompiled_headers)
  if(NOT BENCH_PCH)
    return()
  endif()
  bench_targets_below(targets ${PROJECT_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(coverage ${target} BENCH_FUZZ_COVERAGE)
    get_target_property(tests ${target} BENCH_TEST_BINARY)
    set(kind bench_pch)
    if(coverage)
      string(APPEND kind _coverage)
    endif()
    if(tests)
      string(APPEND kind _tests)
    endif()
    if(NOT TARGET ${kind})
      set(source ${CMAKE_BINARY_DIR}/precompiled/${kind}.cpp)
      if(NOT EXISTS ${source})
        file(WRITE ${source} "// The precompiled headers of one kind of target (cmake/BenchLibrary.cmake).\n")
      endif()
      add_library(${kind} OBJECT EXCLUDE_FROM_ALL ${source})
      set_target_properties(${kind} PROPERTIES UNITY_BUILD OFF)
      target_compile_options(${kind} PRIVATE -fPIC)
      if(coverage)
        bench_fuzz_coverage(${kind})
      endif()
      if(tests)
        target_link_libraries(${kind} PRIVATE GTest::gtest)
        bench_test_binary_options(${kind})
        target_precompile_headers(${kind} PRIVATE ${BENCH_PCH_HEADERS} <gtest/gtest.h>)
      else()
        target_precompile_headers(${kind} PRIVATE ${BENCH_PCH_HEADERS})
      endif()
    endif()
    target_compile_options(${target} PRIVATE -fPIC)
    target_precompile_headers(${target} REUSE_FROM ${kind})
  endforeach()
endfunction()

# A test that hangs fails on its own and by name, minutes before CTest's default of 25 minutes.
# The slowest tests take about 20 s on two busy cores (a bench whose analyzer never answers waits
# out its time-outs in real time; the check that every sample bench file loads): 300 s leaves
# them fifteen times that. A slower machine can raise it: -DBENCH_TEST_TIMEOUT=<seconds>.
set(BENCH_TEST_TIMEOUT 300 CACHE STRING "Seconds a test may run before CTest fails it")
# Every test requires this fixture (tests/setup): the lab's settings are kept before the first test
# and must be the same after the last.
set(BENCH_TEST_FIXTURE lab_settings)

# A test binary's own sources are mostly GoogleTest macros and do little of the work (the
# libraries they call do it): in TestOnly builds they compile unoptimised, in less time.
function(bench_test_binary_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:TestOnly>:-O0>)
endfunction()

# bench_add_tests(<name> SOURCES ... LIBS ... [WORKING_DIRECTORY <dir>] [OUTSIDE_INPUT]
#                 [OUTSIDE_INPUT_TESTS <gtest filter>] [THREADED <gtest filter>] [PRE_TEST_DISCOVERY])
# One GoogleTest binary per library, with HOME and the XDG folders sandboxed; its tests run in
# <dir> when given (the build folder otherwise). OUTSIDE_INPUT marks the tests of a library that
# reads outside input (suites, VIFs, packets, frames, answers, descriptors, files): they also run
# in the AddressSanitizer build; OUTSIDE_INPUT_TESTS does so for the tests it names only, where the
# rest of a large binary reads nothing from outside (`make test-asan-all` runs them all). THREADED names the tests that work with threads of their own,
# which also run in the ThreadSanitizer build. PRE_TEST_DISCOVERY lists the tests when ctest runs
# (for binaries whose tests come from data files) instead of after the build. LONG marks a binary
# whose tests run long under the sanitizers: their runs start it first, so the others fill the
# cores beside it instead of leaving it to run alone at the end.
function(bench_add_tests name)
  cmake_parse_arguments(ARG "OUTSIDE_INPUT;PRE_TEST_DISCOVERY;LONG" "WORKING_DIRECTORY;THREADED;OUTSIDE_INPUT_TESTS"
                        "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE bench_test_main ${ARG_LIBS})
  bench_test_binary_options(${name})
  set_target_properties(${name} PROPERTIES BENCH_TEST_BINARY ON)
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(discovery POST_BUILD)
  if(ARG_PRE_TEST_DISCOVERY)
    set(discovery PRE_TEST)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE ${discovery}
    WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${BENCH_TEST_TIMEOUT} FIXTURES_REQUIRED ${BENCH_TEST_FIXTURE}
    DISCOVERY_TIMEOUT 60)
  set(first "")
  if(ARG_LONG)
    set(first "_FIRST")
  endif()
  set_property(GLOBAL APPEND PROPERTY BENCH_TEST_BINARIES${first} "${name}\t${ARG_WORKING_DIRECTORY}")
  if(ARG_OUTSIDE_INPUT)
    set_property(GLOBAL APPEND PROPERTY BENCH_OUTSIDE_INPUT_TESTS${first} "${name}\t${ARG_WORKING_DIRECTORY}")
  elseif(ARG_OUTSIDE_INPUT_TESTS)
    set_property(GLOBAL APPEND PROPERTY BENCH_OUTSIDE_INPUT_TESTS${first}
                 "${name}\t${ARG_WORKING_DIRECTORY}\t${ARG_OUTSIDE_INPUT_TESTS}")
  endif()
  if(ARG_THREADED)
    set_property(GLOBAL APPEND PROPERTY BENCH_THREADED_TESTS${first} "${name}\t${ARG_WORKING_DIRECTORY}\t${ARG_THREADED}")
  endif()
endfunction()

# bench_unthreaded_dependencies(<test binary> <target>...): what only the binary's tests that are
# not THREADED load or start at run time. The ThreadSanitizer build runs the THREADED tests alone
# and does not build these.
function(bench_unthreaded_dependencies binary)
  if(NOT BENCH_SANITIZE STREQUAL "thread")
    add_dependencies(${binary} ${ARGN})
  endif()
endfunction()

# Project headers are included by a path that names their library
# ("conformkit/log/Logger.h"): every library publishes its headers into one
# include root, all but those under internal/, which only the library itself
# (and its tests) reach, as "internal/..." or "<concern>/internal/...".
set(BENCH_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# bench_library_sources(<var>): the folder's sources, sub-folders included,
# without its tests, benchmarks and other side folders.
function(bench_library_sources var)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER found EXCLUDE REGEX "(^|/)(tests|bench[^/]*|demo|driver|resources|fuzz)/")
  list(TRANSFORM found PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# bench_public_headers(<target> [INTERNAL_TO <test target>...]): publishes the
# folder's headers as "<folder name>/<path>" for the target and its users.
function(bench_public_headers target)
  cmake_parse_arguments(ARG "" "" "INTERNAL_TO" ${ARGN})
  get_filename_component(name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(dest ${BENCH_INCLUDE_ROOT}/${name})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER headers EXCLUDE REGEX "(^|/)(internal|tests|bench[^/]*|demo|driver|resources|fuzz)/")
  # Only what differs is written: a configure by another account (root's `make test` in a user's
  # tree) then leaves no link of its own that the tree's owner could not replace.
  file(GLOB_RECURSE published RELATIVE ${dest} ${dest}/*)
  list(REMOVE_ITEM published ${headers})
  if(published)
    list(TRANSFORM published PREPEND ${dest}/)
    file(REMOVE ${published})
  endif()
  foreach(header IN LISTS headers)
    set(link ${dest}/${header})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} linked)
      if(linked STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}/${header}")
        continue()
      endif()
    endif()
    get_filename_component(folder ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${link} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${BENCH_INCLUDE_ROOT} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# bench_internal_headers(<test target> <library folder>): lets a library's tests
# reach its internal headers.
function(bench_internal_headers target folder)
  target_include_directories(${target} PRIVATE ${folder})
endfunction()

# Builds made only to run tests (TestOnly: CI and the sanitizer builds) compile the sources of one
# target together, a batch of BENCH_UNITY_BATCH at a time: the headers are parsed once per batch
# instead of once per source. The batch is kept small enough for an error to be read. Inside one
# target no two sources may define the same file-local (anonymous-namespace or static) name. The
# normal build stays one object per source, where the compiler cache and an edit rebuild little.
if(CMAKE_BUILD_TYPE STREQUAL "TestOnly")
  set(unity_default ON)
else()
  set(unity_default OFF)
endif()
option(BENCH_UNITY "Compile the sources of each target in batches (default: on for TestOnly)" ${unity_default})
set(BENCH_UNITY_BATCH 32 CACHE STRING "Sources compiled together in one batch of a unity build")
set(CMAKE_UNITY_BUILD ${BENCH_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${BENCH_UNITY_BATCH})
# A batch includes its sources, so GCC takes each for a header and warns of a class that holds a
# file-local type; in a source of its own that is sound.
if(BENCH_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
  # gcc collects its garbage whenever its heap has grown past 128 MB; a batch grows to 1.5 GB, and
  # collecting only past 512 MB takes a tenth off the batches' compile time for a third more memory.
  add_compile_options(--param=ggc-min-heapsize=524288)
endif()

# Sanitizer builds, with clang. BENCH_SANITIZE=address: AddressSanitizer with
# UndefinedBehaviorSanitizer for everything; BENCH_SANITIZE=thread: ThreadSanitizer.
# BENCH_FUZZ adds the fuzzer's coverage to the address build and links each fuzz target with
# libFuzzer, so one build serves the tests and the fuzz targets; without it a fuzz target is a
# small program that replays the input files it is given, so it builds with any compiler. Those
# replay programs are built on demand (the target bench_fuzz_all), not with everything: CI builds
# and runs the fuzz targets in the address build, and nothing else runs them.
set(BENCH_SANITIZE "" CACHE STRING "Sanitizer build: address (with undefined) or thread")
option(BENCH_FUZZ "Build the fuzz targets with libFuzzer (needs clang; implies BENCH_SANITIZE=address)" OFF)
if(BENCH_FUZZ)
  set(BENCH_SANITIZE address)
endif()

# bench_fuzz_coverage(<target>): the fuzzer's coverage for the code a fuzz target runs, the
# deliverables' libraries and the fuzz targets themselves. The test binaries, their fixtures and
# the programs never run inside a fuzzer: instrumented, they compiled a third slower for nothing.
function(bench_fuzz_coverage target)
  if(BENCH_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    set_target_properties(${target} PROPERTIES BENCH_FUZZ_COVERAGE ON)
  endif()
endfunction()
if(BENCH_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(BENCH_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
elseif(NOT BENCH_SANITIZE STREQUAL "")
  message(FATAL_ERROR "BENCH_SANITIZE is address, thread or empty, not ${BENCH_SANITIZE}")
endif()

# The build type TestOnly, for builds made only to run the tests and the sample suites (the default,
# the sanitizer builds, CI): line tables, no full debug information, and a little optimisation,
# except in the sanitizer builds, where clang's instrumented optimiser doubles the compile time of
# what is run once and every check works unoptimised as well.
if(CMAKE_BUILD_TYPE STREQUAL "TestOnly" AND NOT BENCH_SANITIZE STREQUAL "")
  add_compile_options(-O0 -g1)
elseif(CMAKE_BUILD_TYPE STREQUAL "TestOnly")
  add_compile_options(-O1 -g1)
endif()

# bench_add_fuzzer(<name> SOURCES ... LIBS ...): <name> should end in "_fuzz".
function(bench_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(BENCH_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    bench_fuzz_coverage(${name})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # A test tool: never installed, wherever it is defined.
  set_target_properties(${name} PROPERTIES BENCH_FUZZ_TARGET ON)
  set_property(GLOBAL APPEND PROPERTY BENCH_FUZZERS ${name})
endfunction()
