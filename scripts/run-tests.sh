#!/usr/bin/env bash
# Runs every test of the build folder with CTest. Servers the tests need are started and
# stopped by CTest fixtures that call the scripts in this folder.
#
# The run reads as it goes: one line per test as it ends (number, short name, result, time),
# the whole output of every test that fails right after its line, and at the end the list of
# failed tests with the command that runs one of them again.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
cd "$top"
source scripts/qt-env.sh
export LC_ALL=C.UTF-8
status=0
ctest --test-dir "$build" --output-on-failure --test-output-size-failed 4194304 \
  -j "$(nproc)" --timeout 600 || status=$?
if [ "$status" -ne 0 ]; then
  echo
  echo "Some tests failed (see their output above). To run one again on its own (its servers start with it):"
  echo "  ctest --test-dir $build -R '<test name>' --output-on-failure"
fi
exit "$status"
