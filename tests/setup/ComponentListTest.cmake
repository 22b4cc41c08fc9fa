# A component listed in BENCH_COMPONENTS without its CMakeLists.txt stops the configuration.
# Run with -DBENCH_SOURCE_DIR=<source folder> -P. Its files go in a temporary folder of its own.
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE WORK_DIR OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY ${WORK_DIR}/source/Present ${WORK_DIR}/source/Missing)
file(WRITE ${WORK_DIR}/source/Present/CMakeLists.txt "add_custom_target(present)\n")
file(WRITE ${WORK_DIR}/source/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\n"
  "project(ComponentList NONE)\n"
  "include(${BENCH_SOURCE_DIR}/cmake/BenchComponents.cmake)\n"
  "bench_add_components(Present Missing)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/source -B ${WORK_DIR}/build
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "configured although Missing has no CMakeLists.txt:\n${output}")
endif()
if(NOT output MATCHES "Component Missing is listed in BENCH_COMPONENTS but has no CMakeLists.txt")
  message(FATAL_ERROR "configuration failed for another reason:\n${output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
