# The fixture every test requires: its set-up and clean-up tests, read by the build's CMakeLists.txt
# and, for a ctest run of its own, by the test of the fixture itself (tests-folder-test.sh).
# No test changes the lab's settings (the programs' folder's, and the user's and the system's as
# the tests see them): they are kept before the first test and compared after the last, which fails
# the run when one differs. Nor does a test leave anything in the tests' own folder (their temporary
# folder, home and system settings, TestsFolder.cmake): what it holds is listed before the first
# test, and whatever is there besides after the last fails the run, named; that clean-up comes last
# and removes the folder. The same holds for the build folder, where another account's later run
# (after root's `make test` in a user's tree) or a second run at once would find it; the paths
# given after the time limit are left out there.
# bench_lab_fixture(<fixture> <folder of the scripts> <build folder> <seconds> [<path left out>...])
function(bench_lab_fixture fixture scripts build seconds)
  add_test(Setup.LabSettingsBeforeTheTests bash ${scripts}/lab-settings.sh save ${build})
  add_test(Setup.LabSettingsAreAsTheyWereAfterTheTests bash ${scripts}/lab-settings.sh compare ${build})
  add_test(Setup.TemporaryFolderBeforeTheTests bash ${scripts}/folder-contents.sh save temporary)
  add_test(Setup.TemporaryFolderHoldsNothingOfTheTestsAfterThem bash ${scripts}/folder-contents.sh compare temporary)
  add_test(Setup.BuildFolderBeforeTheTests bash ${scripts}/folder-contents.sh save ${build} ${ARGN})
  add_test(Setup.BuildFolderHoldsNothingOfTheTestsAfterThem bash ${scripts}/folder-contents.sh compare ${build} ${ARGN})
  set_tests_properties(Setup.LabSettingsBeforeTheTests Setup.TemporaryFolderBeforeTheTests Setup.BuildFolderBeforeTheTests
    PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT ${seconds})
  set_tests_properties(Setup.LabSettingsAreAsTheyWereAfterTheTests Setup.TemporaryFolderHoldsNothingOfTheTestsAfterThem
    Setup.BuildFolderHoldsNothingOfTheTestsAfterThem PROPERTIES FIXTURES_CLEANUP ${fixture} TIMEOUT ${seconds})
  set_tests_properties(Setup.TemporaryFolderHoldsNothingOfTheTestsAfterThem PROPERTIES
    DEPENDS "Setup.LabSettingsAreAsTheyWereAfterTheTests;Setup.BuildFolderHoldsNothingOfTheTestsAfterThem")
endfunction()
