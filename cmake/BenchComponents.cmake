# bench_add_components(<folder>...): adds each component folder in the order given and installs
# what the folder itself builds, its shared libraries and programs, into bin/ as in the build
# tree, where libraries loaded by bare name sit beside the programs (the targets of its
# sub-folders, such as tests, benchmarks and demos, and its fuzz targets are not installed here). A listed folder
# without a CMakeLists.txt is an error, not a silent gap in the build.
function(bench_add_components)
  foreach(component IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${component}/CMakeLists.txt)
      message(FATAL_ERROR "Component ${component} is listed in BENCH_COMPONENTS but has no CMakeLists.txt")
    endif()
    add_subdirectory(${component})
    get_property(targets DIRECTORY ${component} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(SHARED_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
        bench_fuzz_coverage(${target})
      endif()
      get_target_property(fuzz ${target} BENCH_FUZZ_TARGET)
      if((type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "EXECUTABLE") AND NOT fuzz)
        install(TARGETS ${target} LIBRARY DESTINATION bin RUNTIME DESTINATION bin)
      endif()
    endforeach()
  endforeach()
endfunction()
