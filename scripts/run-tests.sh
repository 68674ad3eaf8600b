#!/usr/bin/env bash
# Runs every test of a build folder with CTest. Servers the tests need are started and stopped
# by CTest fixtures that call the scripts in this folder.
#
# The run reads as it goes: one line per test as it ends (number, name, result, time), the
# whole output of a test that fails right after its line, then CTest's summary, the command
# that runs each failed test again on its own, and last the line "N passed, N failed".
#
# The tests run in a scratch home of the run's own (HOME, the XDG configuration, data, cache
# and documents folders and the temporary folder TMPDIR inside it, removed after the run); the
# compiler cache stays the user's. Each test program makes a home of its own inside that one and
# fails a test that leaves a folder the library or Qt writes to (the documents folder's Vantorra,
# the shared documents folder's Vantorra, the configuration folder, the temporary folder and the
# library's scratch folder) outside it (tests/support/stayinhome.h). The user's own folders are
# not watched from here: another program of the user (the monitor started with "make run", say)
# may write into them while the tests run, and that is no fault of a test.
#
#   scripts/run-tests.sh [BUILD_DIR] [ctest arguments...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
shift || true
cd "$top"
source scripts/qt-env.sh
export LC_ALL=C.UTF-8
jobs="${DRENMOR_TEST_JOBS:-$(nproc)}"

# The compiler cache and its settings stay the user's (test builds of the tree use it).
if command -v ccache >/dev/null 2>&1; then
  if [ -z "${CCACHE_CONFIGPATH:-}" ]; then
    ccacheconfig="$(ccache -sv 2>/dev/null | sed -n -E 's/^Config file: +//p' | head -n 1 || true)"
    if [ -n "$ccacheconfig" ]; then export CCACHE_CONFIGPATH="$ccacheconfig"; fi
  fi
  [ -n "${CCACHE_DIR:-}" ] || export CCACHE_DIR="$(ccache -k cache_dir)"
fi

log=""
scratchhome="$(mktemp -d "${TMPDIR:-/tmp}/drenmor-home.XXXXXX")"
trap 'rm -rf "$scratchhome"; if [ -n "$log" ]; then rm -f "$log" "$log.cups"; fi' EXIT
mkdir -p "$scratchhome/.config" "$scratchhome/.local/share" "$scratchhome/.cache" \
  "$scratchhome/Documents" "$scratchhome/shared-documents" "$scratchhome/tmp"
export HOME="$scratchhome"
export XDG_CONFIG_HOME="$scratchhome/.config"
export XDG_DATA_HOME="$scratchhome/.local/share"
export XDG_CACHE_HOME="$scratchhome/.cache"
export XDG_DOCUMENTS_DIR="$scratchhome/Documents"
export VANTORRA_PUBLIC_DOCUMENTS="$scratchhome/shared-documents"
log="$(mktemp "${TMPDIR:-/tmp}/drenmor-tests.XXXXXX")"
export TMPDIR="$scratchhome/tmp"
# Each run has a CUPS scheduler of its own, so two runs of one build folder never stop each
# other's (the state file is made by the fixture that starts it).
if [ -z "${DRENMOR_CUPS_STATE:-}" ]; then
  export DRENMOR_CUPS_STATE="$log.cups"
fi

# CTest announces each test when it starts and again when it ends; only the second line is
# kept, so every test is one line. Everything else (failure output, the summary) passes.
set +e
ctest --test-dir "$build" --output-on-failure --test-output-size-failed 4194304 \
  -j "$jobs" --timeout 600 "$@" 2>&1 | tee "$log" | grep --line-buffered -v -E '^ +Start +[0-9]+: '
codes=("${PIPESTATUS[@]}")
set -e
status="${codes[0]}"

results="$(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" || true)"
count() { if [ -z "$results" ]; then echo 0; else grep -c -E "$1" <<<"$results" || true; fi; }
total="$(count '.')"
# The result stands after the dots, so a test whose name holds "Skipped" is not miscounted.
passed="$(count ' +Passed +[0-9.]+ sec$')"
skipped="$(count '\*\*\*(Skipped|Not Run \(Disabled\)) +[0-9.]+ sec$')"
failed=$((total - passed - skipped))

if [ "$status" -ne 0 ]; then
  # CTest's own list of failures: "  12 - name (Failed)".
  names="$(sed -n '/^The following tests FAILED:/,$p' "$log" | sed -n -E 's/^[[:space:]]+[0-9]+ - (.+) \([^)]*\)[[:space:]]*$/\1/p')"
  if [ -n "$names" ]; then
    echo "To run a failed test again on its own (the servers it needs start with it):"
    while IFS= read -r name; do
      printf "  ctest --test-dir %s -R '^%s\$' --output-on-failure\n" "$build" "$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|]/\\&/g')"
    done <<<"$names"
  fi
fi
echo
if [ "$skipped" -gt 0 ]; then
  echo "$passed passed, $failed failed, $skipped skipped"
else
  echo "$passed passed, $failed failed"
fi
exit "$status"
