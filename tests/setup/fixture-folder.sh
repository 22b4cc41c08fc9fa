# Sourced by the set-up and clean-up scripts of the fixture every test requires. The tests of a
# ctest run have a folder of their own, named as ctest starts (TestsFolder.cmake, BENCH_TESTS_FOLDER):
# their temporary folder (tmp), home (home) and system settings folder (etc-xdg), made here by the
# first of the set-up scripts and removed by the last clean-up (folder-contents.sh), and, in
# fixture, what the scripts keep from before the first test to after the last. Never in the build
# folder: there another account's run (root's `make test` in a user's tree) would leave it that
# account's, and two runs at once would share it. Each clean-up removes its part.
[[ -n "${BENCH_TESTS_FOLDER:-}" ]] ||
  { echo "FAILED: ctest did not name a folder of the tests' own (BENCH_TESTS_FOLDER; tests/setup/TestsFolder.cmake)" >&2; exit 1; }
tests_folder=$BENCH_TESTS_FOLDER
fixture_folder="$tests_folder/fixture"
# Made by whichever set-up script comes first; the others find it. Only this account's is taken.
mkdir -m 700 "$tests_folder" 2> /dev/null || true
[[ -d "$tests_folder" && -O "$tests_folder" && ! -L "$tests_folder" ]] ||
  { echo "FAILED: the tests' folder $tests_folder cannot be made, or is not this account's" >&2; exit 1; }
mkdir -p "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS" "$fixture_folder"
