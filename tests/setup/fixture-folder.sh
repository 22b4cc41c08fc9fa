# Sourced by the set-up and clean-up scripts of the fixture every test requires: what they keep
# from before the first test to after the last goes in a folder of that ctest run, in its
# temporary folder, named for the ctest process that starts them both. Never in the build folder:
# there another account's run (root's `make test` in a user's tree) would leave it that account's,
# and two runs at once would share it. Each clean-up removes its part.
fixture_folder="${TMPDIR:-/tmp}/ctest-fixtures-$PPID"
