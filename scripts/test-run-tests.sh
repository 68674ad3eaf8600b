#!/usr/bin/env bash
# Checks the test runner's output on a scratch test list: one line per test, the output of a
# failing test, the command that runs it again, and the closing "N passed, N failed" line.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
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

# The run's tests get a scratch home; the user's real one is checked. A stand-in real home and
# temporary folder hold the folders the library and Qt write to; a test that writes into them
# makes the run fail naming what changed, even though the test itself passed.
real="$scratch/realhome"
realtmp="$scratch/realtmp"
userscratch="$realtmp/vantorra-$(id -u)"
mkdir -p "$real/Documents/Vantorra/QZRPost" "$real/.config" "$userscratch"
chmod 700 "$userscratch"
echo "kept" >"$real/Documents/Vantorra/QZRPost/01.qzrpost.log"
printf '[FileDialog]\nhistory=/srv\n' >"$real/.config/QtProject.conf"
runwithhome() {
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_DOCUMENTS_DIR \
    HOME="$real" TMPDIR="$realtmp" VANTORRA_PUBLIC_DOCUMENTS="$scratch/shared" \
    "$top/scripts/run-tests.sh" "$scratch/build" 2>&1
}
planted=(
  "a new file in the documents folder|echo x > '$real/Documents/Vantorra/download.csv'|$real/Documents/Vantorra/download.csv"
  "a line added to a day log|echo x >> '$real/Documents/Vantorra/QZRPost/01.qzrpost.log'|$real/Documents/Vantorra/QZRPost/01.qzrpost.log"
  "the file dialog's history|echo history=/tmp >> '$real/.config/QtProject.conf'|$real/.config/QtProject.conf"
  "a script left in the scratch folder|echo x > '$userscratch/__TMP120000abcdef.sql'|$userscratch/__TMP120000abcdef.sql"
  "an empty folder left in the scratch folder|mkdir '$userscratch/Vantorra'|$userscratch/Vantorra"
)
for entry in "${planted[@]}"; do
  IFS='|' read -r what command path <<<"$entry"
  printf 'add_test(plants "sh" "-c" "%s")\n' "$command" >"$scratch/build/CTestTestfile.cmake"
  set +e
  out="$(runwithhome)"
  rc=$?
  set -e
  [ "$rc" -ne 0 ] || fail "a run that changed $what must fail"
  grep -q "changed the user's own folders" <<<"$out" || fail "the run must say that it changed $what"
  grep -q -x -F "  $path" <<<"$out" || fail "the run must name $path"
  [ "$(tail -n 1 <<<"$out")" = "1 passed, 0 failed" ] || fail "the last line must still count the tests"
done

# Tests see the scratch home and temporary folder, may write anywhere else, and the scratch
# home goes after the run: the run leaves nothing of its own in the home or the temporary
# folder it was started with.
homebefore="$(cd "$real" && find . | LC_ALL=C sort)"
tmpbefore="$(cd "$realtmp" && find . | LC_ALL=C sort)"
cat >"$scratch/build/CTestTestfile.cmake" <<LIST
add_test(own_home "sh" "-c" "[ \$HOME != $real ] && [ \$XDG_CONFIG_HOME = \$HOME/.config ] && [ \$XDG_DOCUMENTS_DIR = \$HOME/Documents ] && [ \$TMPDIR = \$HOME/tmp ] && [ -d \$TMPDIR ] && echo \$HOME > $scratch/seenhome && echo notes > $scratch/notes.txt")
LIST
out="$(runwithhome)" || fail "a run that left the watched folders alone must pass"
[ "$(tail -n 1 <<<"$out")" = "1 passed, 0 failed" ] || fail "the last line must be '1 passed, 0 failed'"
[ -s "$scratch/seenhome" ] || fail "the test did not run in a scratch home"
[ ! -e "$(cat "$scratch/seenhome")" ] || fail "the scratch home must be removed after the run"
[ "$(cd "$real" && find . | LC_ALL=C sort)" = "$homebefore" ] || fail "the run left something in the home"
[ "$(cd "$realtmp" && find . | LC_ALL=C sort)" = "$tmpbefore" ] || fail "the run left something in the temporary folder"
# A test that writes into the real home (not one of the watched folders) is the test's own affair.
cat >"$scratch/build/CTestTestfile.cmake" <<LIST
add_test(writes_home "sh" "-c" "echo notes > $real/notes.txt")
LIST
out="$(runwithhome)" || fail "a run that wrote outside the watched folders must pass"
echo "runner output checked"
