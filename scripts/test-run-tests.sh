#!/usr/bin/env bash
# Checks the test runner's output on a scratch test list: one line per test, the output of a
# failing test, the command that runs it again, and the closing "N passed, N failed" line; and
# the homes the tests run in: a test that leaves a folder the library writes to outside its
# program's home fails the run, another program writing into the user's folders meanwhile does
# not.
#
#   scripts/test-run-tests.sh HOMELEAVER HOMELEAVER_QT
#
# The two programs are the build's homeleaver and homeleaver_qt (tests/support/homeleaver.cpp),
# one on each test main.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
leaver="${1:-}"
leaverqt="${2:-}"
if [ ! -x "$leaver" ] || [ ! -x "$leaverqt" ]; then
  echo "usage: scripts/test-run-tests.sh HOMELEAVER HOMELEAVER_QT (the build's test programs of those names)" >&2
  exit 2
fi
leaver="$(realpath "$leaver")"
leaverqt="$(realpath "$leaverqt")"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/drenmor-runner.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# A hand-written CTest list: CTest runs it without a CMake project.
mkdir -p "$scratch/build"
cat >"$scratch/build/CTestTestfile.cmake" <<'LIST'
add_test(first_passes "true")
add_test(second_passes "sh" "-c" "echo quiet")
add_test(fourth.Skipped.Passes "true")
add_test(third.fails "sh" "-c" "echo 'the reason it failed'; exit 3")
LIST

set +e
out="$("$top/scripts/run-tests.sh" "$scratch/build" 2>&1)"
rc=$?
set -e

fail() {
  echo "runner check failed: $1"
  echo "---- runner output ----"
  echo "$out"
  exit 1
}

[ "$rc" -ne 0 ] || fail "a failing test must make the runner fail"
grep -q -E '^ +Start ' <<<"$out" && fail "test start lines must not be printed"
for name in first_passes second_passes third.fails fourth.Skipped.Passes; do
  n="$(grep -c -E "^ *[0-9]+/4 Test +#[0-9]+: $name " <<<"$out" || true)"
  [ "$n" -eq 1 ] || fail "expected one line for $name, found $n"
done
grep -q "the reason it failed" <<<"$out" || fail "the failing test's output is missing"
grep -q "quiet" <<<"$out" && fail "a passing test's output must not be printed"
grep -q -F "ctest --test-dir $scratch/build -R '^third\\.fails\$' --output-on-failure" <<<"$out" \
  || fail "the command to run the failed test again is missing"
[ "$(tail -n 1 <<<"$out")" = "3 passed, 1 failed" ] || fail "the last line must be '3 passed, 1 failed'"

# A run where everything passes exits 0 and says so last.
cat >"$scratch/build/CTestTestfile.cmake" <<'LIST'
add_test(only_passes "true")
LIST
out="$("$top/scripts/run-tests.sh" "$scratch/build" 2>&1)" || fail "a passing run must exit 0"
[ "$(tail -n 1 <<<"$out")" = "1 passed, 0 failed" ] || fail "the last line must be '1 passed, 0 failed'"

# The run's tests get a scratch home. A stand-in real home and temporary folder hold the folders
# the library and Qt write to.
real="$scratch/realhome"
realtmp="$scratch/realtmp"
userscratch="$realtmp/vantorra-$(id -u)"
mkdir -p "$real/Documents/Vantorra/QZRPost" "$real/.config" "$realtmp"
echo "kept" >"$real/Documents/Vantorra/QZRPost/01.qzrpost.log"
printf '[FileDialog]\nhistory=/srv\n' >"$real/.config/QtProject.conf"
runwithhome() {
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_DOCUMENTS_DIR \
    HOME="$real" TMPDIR="$realtmp" VANTORRA_PUBLIC_DOCUMENTS="$scratch/shared" \
    "$top/scripts/run-tests.sh" "$scratch/build" 2>&1
}

# Tests see the scratch home and temporary folder, may write anywhere else, and the scratch
# home goes after the run: the run leaves nothing of its own in the home or the temporary
# folder it was started with.
homebefore="$(cd "$real" && find . | LC_ALL=C sort)"
tmpbefore="$(cd "$realtmp" && find . | LC_ALL=C sort)"
cat >"$scratch/build/CTestTestfile.cmake" <<LIST
add_test(own_home "sh" "-c" "[ \$HOME != $real ] && [ \$XDG_CONFIG_HOME = \$HOME/.config ] && [ \$XDG_DOCUMENTS_DIR = \$HOME/Documents ] && [ \$TMPDIR = \$HOME/tmp ] && [ -d \$TMPDIR ] && echo \$HOME > $scratch/seenhome && echo notes > $scratch/notes.txt")
LIST
out="$(runwithhome)" || fail "a run whose tests stay in their home must pass"
[ "$(tail -n 1 <<<"$out")" = "1 passed, 0 failed" ] || fail "the last line must be '1 passed, 0 failed'"
[ -s "$scratch/seenhome" ] || fail "the test did not run in a scratch home"
[ ! -e "$(cat "$scratch/seenhome")" ] || fail "the scratch home must be removed after the run"
[ "$(cd "$real" && find . | LC_ALL=C sort)" = "$homebefore" ] || fail "the run left something in the home"
[ "$(cd "$realtmp" && find . | LC_ALL=C sort)" = "$tmpbefore" ] || fail "the run left something in the temporary folder"
# The runner itself does not watch the real home: what keeps the library's folders out of it is
# the check of the test mains. A test that writes there by a path of its own is its own affair.
cat >"$scratch/build/CTestTestfile.cmake" <<LIST
add_test(writes_home "sh" "-c" "echo notes > $real/notes.txt")
LIST
out="$(runwithhome)" || fail "a run that wrote by a path of its own must pass"

# Another program of the user writes into those folders while the tests run (the monitor started
# by hand makes the library's scratch folder and fills it, adds to its day log, a file dialog
# keeps its history): no fault of a test, and the run passes. A test of the run waits until the
# other program is done, so its writes fall within the run.
cat >"$scratch/waiter.sh" <<WAITER
touch "$scratch/running"
for i in \$(seq 600); do [ -e "$scratch/otherdone" ] && exit 0; sleep 0.1; done
echo "the other program never finished"
exit 1
WAITER
cat >"$scratch/build/CTestTestfile.cmake" <<LIST
add_test(waits_for_the_other_program "sh" "$scratch/waiter.sh")
add_test(stays_at_home "$leaver")
add_test(stays_at_home_qt "$leaverqt")
LIST
(
  for i in $(seq 600); do [ -e "$scratch/running" ] && break; sleep 0.1; done
  mkdir -m 700 "$userscratch" "$userscratch/Vantorra"
  echo x >"$userscratch/__TMP120000abcdef.sql"
  echo x >>"$real/Documents/Vantorra/QZRPost/01.qzrpost.log"
  echo x >"$real/Documents/Vantorra/download.csv"
  echo history=/tmp >>"$real/.config/QtProject.conf"
  touch "$scratch/otherdone"
) &
other=$!
set +e
out="$(runwithhome)"
rc=$?
set -e
wait "$other"
[ -d "$userscratch/Vantorra" ] || fail "the other program did not make the scratch folder"
[ "$rc" -eq 0 ] || fail "a run must pass when another program writes into the user's folders meanwhile"
[ "$(tail -n 1 <<<"$out")" = "3 passed, 0 failed" ] || fail "the last line must be '3 passed, 0 failed'"

# A test that leaves a folder the library or Qt writes to outside its program's home fails,
# naming the folder, on either test main, and the run fails with it: the folder named by a
# variable set to one of the user's, a variable unset so that its default applies, a temporary
# folder that is gone (the library then takes /tmp).
leaves=(
  "the documents folder|XDG_DOCUMENTS_DIR=$real/Documents|$real/Documents/Vantorra"
  "the shared documents folder, unset|VANTORRA_PUBLIC_DOCUMENTS=|/srv/Documents/Vantorra"
  "the configuration folder|XDG_CONFIG_HOME=$real/.config|$real/.config"
  "the temporary folder|TMPDIR=$realtmp|$realtmp"
  "a temporary folder that is gone|TMPDIR=$scratch/gone|/tmp"
  "the home, its documents and configuration folders unset|HOME=$real,XDG_DOCUMENTS_DIR=,XDG_CONFIG_HOME=|$real/Documents/Vantorra"
)
for program in "$leaver" "$leaverqt"; do
  for entry in "${leaves[@]}"; do
    IFS='|' read -r what moves path <<<"$entry"
    printf 'add_test(leaves_home "env" "DRENMOR_LEAVE_HOME=%s" "%s")\n' "$moves" "$program" \
      >"$scratch/build/CTestTestfile.cmake"
    set +e
    out="$(runwithhome)"
    rc=$?
    set -e
    [ "$rc" -ne 0 ] || fail "$(basename "$program"): a test that left $what must fail the run"
    grep -q "outside the program's own home" <<<"$out" \
      || fail "$(basename "$program"): the test that left $what must say so"
    sed -n -E 's/^  [^:]+: //p' <<<"$out" | grep -q -x -F -- "$path" \
      || fail "$(basename "$program"): the test that left $what must name $path"
    [ "$(tail -n 1 <<<"$out")" = "0 passed, 1 failed" ] || fail "the last line must be '0 passed, 1 failed'"
  done
done
echo "runner output checked"
