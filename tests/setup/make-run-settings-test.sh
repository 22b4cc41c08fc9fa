#!/usr/bin/env bash
# `make run SETTINGS=...` gives benchcmd the settings for that run only, whatever their values hold
# (backslashes, a trailing one, quotes, a comma, letters beyond ASCII), two runs at once each their
# own, and the user's settings file stays byte for byte as it was: the run reads a copy. On a full
# disk the run does not start, says why, and names no setting as given. Settings that are links (a
# dotfiles folder, a file in it) are read through them and written nowhere; a link that cannot be
# copied (dangling, a loop) stops the run, named. Through make itself, a `$` in a value arrives as
# typed and make runs no function a value holds.
# Usage: make-run-settings-test.sh <source folder> <build folder>
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
source "$(dirname "$0")/temporary-home.sh"
export TMPDIR="$work/tmp"
unset ZEL_BENCH ZEL_TIME_SCALE MP_EXPLICIT MAKEFLAGS MFLAGS MAKELEVEL SETTINGS
mkdir -p "$HOME/Documents" "$TMPDIR"
# The user's own settings, in Qt's form, with values an earlier version of `make run` wrote back
# wrongly; the applications registered.
settings="$XDG_CONFIG_HOME/Norvane/benchcmd.conf"
mkdir -p "$(dirname "$settings")"
printf '%s\n' '[General]' 'DUT_Comments="C:\\Lab\\timecalc\\"' 'Other=1' 'DUT_TestBed="/srv/lab \"A\"/"' '' \
  '[Installed]' 'benchcmd=1' 'benchview=1' > "$settings"
cp "$settings" "$work/users-own.conf"
unchanged() {
  cmp -s "$work/users-own.conf" "$settings" || { diff "$work/users-own.conf" "$settings" >&2 || true; fail "$1: the user's settings file changed"; }
  [[ -z "$(ls -A "$TMPDIR")" ]] || { ls -la "$TMPDIR" >&2; fail "$1: the run left files in the temporary folder"; }
}
# What the run read: the settings store logs each value it retrieves at log level 5.
expect_read() { # console key value
  grep -qxF "Retrieved setting: $2=\"$3\"" "$1" || { cat "$1"; fail "the run did not read $2 as \"$3\""; }
}
# Each waits at most this long for a run.
limit=240

# The recipe's last line is the run; make gives it the settings through the environment.
command=$(make -s -n -C "$source" run BUILD_DIR="$build" SUITE=DemoSuite.daduvuvi SETTINGS=x | tail -n 1)
[[ "$command" == *run-demo.sh* ]] || fail "make run's last command is not the run: $command"
cd "$source"

# Values that hold what a shell, awk or Qt's file format would read otherwise.
values=('DUT_Comments=C:\Lab\timecalc\' 'DUT_TestBed=/srv/lab"A"/' 'DUT_RoomNumber=a,b' 'DUT_TestIdentNumber=Größe')
status=0
(export SETTINGS="ZelLogVerbosity=5 ${values[*]}"; timeout $limit bash -c "$command") > "$work/values.txt" 2>&1 || status=$?
[[ $status -eq 0 ]] || { cat "$work/values.txt"; fail "the run with settings exited with $status"; }
for value in "${values[@]}"; do
  grep -qxF "Setting for this run: $value" "$work/values.txt" || { cat "$work/values.txt"; fail "no \"Setting for this run: $value\""; }
  expect_read "$work/values.txt" "${value%%=*}" "${value#*=}"
done
unchanged "a run with settings"
echo "values read as given: ${values[*]}"

# Two runs at once, each held at the demo suite's first question (answered through a pipe) until
# the other has read its settings; the first ends first. Each has a data folder, and so an execution
# lock, of its own.
within_limit() { # what did not happen, then the command that tells it has
  local what=$1 waited=0
  shift
  until "$@"; do
    ((waited++ < limit * 10)) || fail "$what within $limit s"
    sleep 0.1
  done
}
shows() { grep -qF "$2" "$1" 2> /dev/null; }
run_held() { # number value
  mkfifo "$work/answers-$1"
  (export XDG_DATA_HOME="$work/data-$1"
   status=0
   timeout $limit bash "$source/ZelEngine/benchcmd/run-demo.sh" "$build" DemoSuite.daduvuvi "" "" ZelLogVerbosity=5 \
     "DUT_Comments=$2" < "$work/answers-$1" > "$work/run-$1.txt" 2>&1 || status=$?
   echo $status > "$work/status-$1") 7>&- 8>&- &
}
answer_and_wait() { # number descriptor
  printf 'y\n%.0s' {1..50} >&"$2"
  eval "exec $2>&-"
  within_limit "run $1 did not end" test -s "$work/status-$1"
  [[ $(cat "$work/status-$1") -eq 0 ]] || { cat "$work/run-$1.txt"; fail "run $1 exited with $(cat "$work/status-$1")"; }
}
question="Is the temperature probe attached?"
run_held 1 "first run's"
exec 7<> "$work/answers-1"
within_limit "run 1 asked no question" shows "$work/run-1.txt" "$question"
run_held 2 "second run's"
exec 8<> "$work/answers-2"
within_limit "run 2 asked no question" shows "$work/run-2.txt" "$question"
answer_and_wait 1 7
answer_and_wait 2 8
wait
expect_read "$work/run-1.txt" DUT_Comments "first run's"
expect_read "$work/run-2.txt" DUT_Comments "second run's"
unchanged "two runs at once"
echo "two runs at once: each read its own"

# A full disk, stood in for by a file-size limit of 0 (a write fails as on a full disk, with "File
# too large"): the run's copy cannot be written, so nothing runs. Its output goes through a pipe,
# which the limit does not reach.
(trap '' XFSZ
 ulimit -f 0
 export SETTINGS="DUT_Comments=full"
 status=0
 timeout $limit bash -c "$command" || status=$?
 echo "exited with $status") 2>&1 | cat > "$work/full.txt"
grep -qx "exited with 1" "$work/full.txt" || { cat "$work/full.txt"; fail "a run without its settings did not exit with 1"; }
grep -q "The settings of this run cannot be given to it: .*File too large\. Nothing was run\.$" "$work/full.txt" ||
  { cat "$work/full.txt"; fail "a full disk is not named"; }
! grep -q "Setting for this run\|Simulated bench\|Test suite" "$work/full.txt" || { cat "$work/full.txt"; fail "a run went on without its settings"; }
unchanged "a full disk"
echo "a full disk: nothing run"

# The user's settings through links, as a dotfiles folder or a lab share gives them. The run reads
# what they point to and writes only its copy: the files stay as they were, and so do the links. A
# link the copy cannot follow is named, and nothing runs.
dotfiles="$work/dotfiles"
lay_out() { # layout
  rm -rf "$dotfiles" "$XDG_CONFIG_HOME/Norvane" "$XDG_CONFIG_HOME/Norvane.conf"
  mkdir -p "$dotfiles/Norvane" "$dotfiles/lab"
  cp "$work/users-own.conf" "$dotfiles/Norvane/benchcmd.conf"
  printf '%s\n' '[General]' 'DUT_RoomNumber=the-organisations' > "$dotfiles/Norvane.conf"
  echo "shared" > "$dotfiles/lab/notes.txt"
  ln -s "$dotfiles/Norvane.conf" "$XDG_CONFIG_HOME/Norvane.conf"
  case $1 in
    "a linked folder") ln -s "$dotfiles/Norvane" "$XDG_CONFIG_HOME/Norvane" ;;
    "a linked file and a linked folder in it")
      mkdir "$XDG_CONFIG_HOME/Norvane"
      ln -s "$dotfiles/Norvane/benchcmd.conf" "$XDG_CONFIG_HOME/Norvane/benchcmd.conf"
      ln -s ../../../dotfiles/lab "$XDG_CONFIG_HOME/Norvane/lab" ;;
    "a dangling link") ln -s "$dotfiles/unmounted" "$XDG_CONFIG_HOME/Norvane" ;;
    "a link loop")
      mkdir "$XDG_CONFIG_HOME/Norvane"
      cp "$work/users-own.conf" "$XDG_CONFIG_HOME/Norvane/benchcmd.conf"
      ln -s ../Norvane "$XDG_CONFIG_HOME/Norvane/up" ;;
  esac
  # Both applications registered, so that `make run`'s registration has nothing to write.
  for own in "$dotfiles/Norvane" "$XDG_CONFIG_HOME/Norvane"; do
    [[ ! -d "$own" || -f "$own/benchview.conf" ]] || printf '%s\n' '[Installed]' 'benchview=1' > "$own/benchview.conf"
  done
  rm -rf "$work/dotfiles-before"
  cp -a "$dotfiles" "$work/dotfiles-before"
  find "$XDG_CONFIG_HOME" -printf '%p %y %l\n' | sort > "$work/links-before.txt"
}
as_laid_out() { # layout
  diff -r "$work/dotfiles-before" "$dotfiles" >&2 || fail "$1: the files the links point to changed"
  find "$XDG_CONFIG_HOME" -printf '%p %y %l\n' | sort > "$work/links-after.txt"
  diff "$work/links-before.txt" "$work/links-after.txt" >&2 || fail "$1: the user's configuration folder changed"
  [[ -z "$(ls -A "$TMPDIR")" ]] || { ls -la "$TMPDIR" >&2; fail "$1: the run left files in the temporary folder"; }
}
held=2
while IFS='|' read -r layout refusal; do
  lay_out "$layout"
  if [[ -z "$refusal" ]]; then
    # Held at the suite's question, the run's copy holds the contents and no link into them.
    run_held $((++held)) from-the-run
    exec 7<> "$work/answers-$held"
    within_limit "$layout: the run asked no question" shows "$work/run-$held.txt" "$question"
    copy=$(echo "$TMPDIR"/benchcmd-settings-*)
    links=$(find "$copy/Norvane" "$copy/Norvane.conf" -type l)
    [[ -z "$links" ]] || fail "$layout: the run's copy of the settings holds links: $links"
    answer_and_wait $held 7
    wait
    expect_read "$work/run-$held.txt" DUT_Comments from-the-run
    expect_read "$work/run-$held.txt" DUT_TestBed '/srv/lab "A"/'
    expect_read "$work/run-$held.txt" DUT_RoomNumber the-organisations
  else
    status=0
    (export SETTINGS="DUT_Comments=from-the-run"; timeout $limit bash -c "$command") > "$work/linked.txt" 2>&1 || status=$?
    [[ $status -eq 1 ]] || { cat "$work/linked.txt"; fail "$layout: the run exited with $status, not 1"; }
    grep -qF "The settings of this run cannot be given to it: cp: $refusal" "$work/linked.txt" ||
      { cat "$work/linked.txt"; fail "$layout: not refused with \"$refusal\""; }
    ! grep -q "Setting for this run\|Test suite" "$work/linked.txt" || { cat "$work/linked.txt"; fail "$layout: a run went on"; }
  fi
  as_laid_out "$layout"
  echo "$layout: ${refusal:-read through the links, nothing written}"
done <<EOF
a linked folder|
a linked file and a linked folder in it|
a dangling link|cannot stat '$XDG_CONFIG_HOME/Norvane': No such file or directory
a link loop|cannot copy cyclic symbolic link '$XDG_CONFIG_HOME/Norvane/up'
EOF

# The registration, `make run`'s first step, writes what it registers into a linked settings file
# through the link, which stays (the system's file as root, else the user's).
registered="$XDG_CONFIG_HOME/Norvane"
[[ $(id -u) -ne 0 ]] || registered="${XDG_CONFIG_DIRS%%:*}/Norvane"
mkdir -p "$registered"
rm -f "$registered/benchview.conf"
printf '%s\n' '[Installed]' 'other=1' > "$dotfiles/benchview.conf"
ln -s "$dotfiles/benchview.conf" "$registered/benchview.conf"
bash "$source/ZelEngine/benchcmd/register-installed.sh" benchview > /dev/null
[[ -L "$registered/benchview.conf" ]] || fail "the registration replaced the link $registered/benchview.conf with a file"
grep -qx "benchview=1" "$dotfiles/benchview.conf" || { cat "$dotfiles/benchview.conf"; fail "the registration is not in the linked file"; }
echo "a linked file registered in: the link kept"

# Through make itself, as the README's command runs: the values arrive as typed, `$` included, and
# make runs nothing a value holds, neither for the run nor in the build's sub-makes. A small project
# of the test's own stands in for the build (make's configure step is skipped): its run_deps keeps
# the settings its make was given, its benchcmd shows the settings file it was given.
stand_in="$work/stand-in-build"
mkdir -p "$stand_in/source" "$stand_in/bin"
printf '%s\n' '#!/bin/sh' 'printf "%s" "$SETTINGS" > "$1"' > "$stand_in/source/keep-settings.sh"
printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' 'project(stand_in NONE)' \
  'add_custom_target(run_deps COMMAND sh ${CMAKE_SOURCE_DIR}/keep-settings.sh ${CMAKE_BINARY_DIR}/build-saw.txt)' \
  > "$stand_in/source/CMakeLists.txt"
cmake -S "$stand_in/source" -B "$stand_in" > /dev/null || fail "the stand-in build cannot be configured"
printf '%s\n' '#!/bin/sh' 'cat "$XDG_CONFIG_HOME/Norvane/benchcmd.conf"' > "$stand_in/bin/benchcmd"
chmod +x "$stand_in/bin/benchcmd"
echo '{}' > "$work/stand-in.json"
rm -rf "$XDG_CONFIG_HOME/Norvane" "$XDG_CONFIG_HOME/Norvane.conf"
through_make() { # SETTINGS as typed
  status=0
  timeout $limit make -s -C "$source" run -o configure BUILD_DIR="$stand_in" SUITE=x.daduvuvi BENCH="$work/stand-in.json" \
    "SETTINGS=$1" > "$work/through-make.txt" 2>&1 || status=$?
  [[ "$(cat "$stand_in/build-saw.txt" 2> /dev/null)" == "$1" ]] ||
    { cat "$work/through-make.txt"; fail "the build's make was given SETTINGS as \"$(cat "$stand_in/build-saw.txt")\", not \"$1\""; }
}
typed='TimeCalcFolder=$HOME/x/ DUT_Comments=$$HOME,$(HOME)'
through_make "$typed"
[[ $status -eq 0 ]] || { cat "$work/through-make.txt"; fail "make run with settings exited with $status"; }
for line in 'Setting for this run: TimeCalcFolder=$HOME/x/' 'TimeCalcFolder="$HOME/x/"' \
            'Setting for this run: DUT_Comments=$$HOME,$(HOME)' 'DUT_Comments="$$HOME,$(HOME)"'; do
  grep -qxF "$line" "$work/through-make.txt" || { cat "$work/through-make.txt"; fail "make run did not give \"$line\""; }
done
# A make function in a value (a tab, where a space would split it) is not run; the run refuses the value.
through_make "DUT_Comments=\$(shell	touch	$work/make-ran-it)"
[[ ! -e "$work/make-ran-it" ]] || fail "make ran the \$(shell ...) of a setting's value"
[[ $status -ne 0 ]] || { cat "$work/through-make.txt"; fail "make run took a value with a tab"; }
echo "through make: $typed as typed, a make function in a value not run"
