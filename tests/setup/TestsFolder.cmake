# Read by CTest as it starts, before any test: the tests of this ctest run get a folder of their own
# (temporary-folder.sh names it, inside the caller's TMPDIR or in memory; the fixture makes it and
# removes it, fixture-folder.sh), with their temporary folder, home and system settings folder in
# it. So the checks of what the tests leave there, and of the settings they keep, judge only what
# these tests could have made: a program run beside them (a `make run`, which registers the
# programs and stores its execution lock's path; anything writing in the shared temporary folder)
# writes elsewhere.
execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/temporary-folder.sh" name
                OUTPUT_VARIABLE tests_folder OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT tests_folder)
  message(FATAL_ERROR "No folder of their own for the tests: ${CMAKE_CURRENT_LIST_DIR}/temporary-folder.sh name failed")
endif()
set(ENV{BENCH_TESTS_FOLDER} "${tests_folder}")
set(ENV{TMPDIR} "${tests_folder}/tmp")
set(ENV{HOME} "${tests_folder}/home")
set(ENV{XDG_CONFIG_HOME} "${tests_folder}/home/.config")
set(ENV{XDG_DATA_HOME} "${tests_folder}/home/.local/share")
set(ENV{XDG_CACHE_HOME} "${tests_folder}/home/.cache")
set(ENV{XDG_STATE_HOME} "${tests_folder}/home/.local/state")
set(ENV{XDG_CONFIG_DIRS} "${tests_folder}/etc-xdg")
