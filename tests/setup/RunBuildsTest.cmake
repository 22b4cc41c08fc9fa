# Fails unless PROGRAM is one of the targets `make run` builds (BUILT, the dependencies of run_deps).
# Run with -DBUILT=<list> -DPROGRAM=<target> -P.
cmake_minimum_required(VERSION 3.25)
if(NOT PROGRAM IN_LIST BUILT)
  message(FATAL_ERROR "make run does not build ${PROGRAM}; it builds: ${BUILT}")
endif()
