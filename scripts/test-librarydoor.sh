#!/usr/bin/env bash
# Checks the mark on the program's door of the connection (platform/sqlconnection.h): a library
# source (built with DRENMOR_LIBRARY_CODE, where deprecated declarations are errors) that sends
# through conn.Execute, Query, Prepare ... does not compile; one that sends through
# conn.Library() or names conn.Program() does; and the program and the tests keep the plain
# members.
# Then the build's own mark, on a scratch copy of the tree with a library target planted in a
# folder of its own that nobody names anywhere: the planted target is marked (its source that
# sends through the program's door does not compile), as is every target but the program's
# (app, app_window, drenmor) and those of the tests and the benchmarks, which are not.
#
#   scripts/test-librarydoor.sh COMPILER SOURCE_DIR
set -euo pipefail
cxx="${1:?compiler}"
src="$(cd "${2:?source folder}" && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/drenmor-door.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

compile() {  # compile NAME DEFINES BODY -> the compiler's output; fails as the compiler does
  printf '#include "platform/sqlconnection.h"\nvoid drenmor_door(platform::SqlConnection& conn) {\n  %s;\n}\n' \
    "$3" >"$scratch/$1.cpp"
  # shellcheck disable=SC2086
  "$cxx" -std=c++20 -fsyntax-only -Werror=deprecated-declarations $2 -I "$src" "$scratch/$1.cpp" 2>&1
}

library="-DDRENMOR_LIBRARY_CODE"
for call in 'conn.Execute("SELECT 1")' 'conn.ExecuteBatch("SELECT 1")' 'conn.Query("SELECT 1")' \
            'conn.Prepare("SELECT 1")' 'conn.Prepared("SELECT 1")' \
            'conn.ExecuteLocalInfile("LOAD DATA LOCAL INFILE '"'"'f'"'"' INTO TABLE t", "f")'; do
  if out="$(compile plain "$library" "(void)$call")"; then
    echo "library door check failed: a library source compiled with $call"
    exit 1
  fi
  grep -q "the program's own door" <<<"$out" || { echo "$out"; echo "library door check failed: $call not named as the program's door"; exit 1; }
done
for call in 'conn.Library().Execute("SELECT 1")' 'conn.Library().Query("SELECT 1")' \
            'conn.Library().Prepared("SELECT 1")' 'conn.Program().Execute("SELECT 1")'; do
  out="$(compile door "$library" "(void)$call")" || { echo "$out"; echo "library door check failed: a library source could not send through $call"; exit 1; }
done
out="$(compile program "" '(void)conn.Execute("SELECT 1")')" || { echo "$out"; echo "library door check failed: the program may not use its own door"; exit 1; }

# The tracked files only: no build folders, no local state.
copy="$scratch/tree"
mkdir -p "$copy"
(cd "$src" && git ls-files -z 2>/dev/null || find . -path ./build -prune -o -type f -print0) |
  (cd "$src" && xargs -0 cp --parents -t "$copy")
mkdir -p "$copy/traces/planted"
printf '#include "platform/sqlconnection.h"\nvoid drenmor_planted(platform::SqlConnection& conn) {\n  (void)conn.Execute("SELECT 1");\n}\n' \
  >"$copy/traces/planted/planted.cpp"
printf 'add_library(traces_planted STATIC planted.cpp)\ntarget_include_directories(traces_planted PRIVATE ${CMAKE_SOURCE_DIR})\n' \
  >"$copy/traces/planted/CMakeLists.txt"
printf '\nadd_subdirectory(planted)\n' >>"$copy/traces/CMakeLists.txt"
build="$scratch/build"
cmake -S "$copy" -B "$build" -G Ninja -DDRENMOR_TESTS=ON -DDRENMOR_BENCH=ON >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; echo "library door check: configuring the copy failed"; exit 1; }

# Which compiled sources carry the mark, by the build's own compile commands.
marks="$(python3 - "$build/compile_commands.json" "$copy" <<'PY'
import json, os, sys
commands, root = json.load(open(sys.argv[1])), os.path.realpath(sys.argv[2])
for c in commands:
    text = c.get("command") or " ".join(c.get("arguments", []))
    marked = "-DDRENMOR_LIBRARY_CODE" in text and "-Werror=deprecated-declarations" in text
    source = os.path.relpath(os.path.realpath(os.path.join(c["directory"], c["file"])), root)
    print(("marked " if marked else "open ") + source)
PY
)"
expect() {  # expect marked|open SOURCE: the compile command of the source is (not) marked
  grep -qx "$1 $2" <<<"$marks" || { grep -F " $2" <<<"$marks"; echo "library door check failed: $2 should be $1"; exit 1; }
}
expect marked traces/planted/planted.cpp
expect marked platform/sqlconnection.cpp
expect marked app/scramblesetting.cpp
expect open app/main.cpp
expect open app/checkpass.cpp
expect open app/windowproviders.cpp
expect open bench/bench_call.cpp
while read -r state source; do
  case "$source" in
    app/scramblesetting.cpp) ;;
    app/* | tests/* | bench/* | ../*)
      # The program's, the tests' and the benchmarks' own, and files the build makes.
      ;;
    *) [ "$state" = marked ] || { echo "library door check failed: $source is library code without the mark"; exit 1; } ;;
  esac
  case "$source" in
    tests/*) [ "$state" = open ] || { echo "library door check failed: the test source $source is marked"; exit 1; } ;;
  esac
done <<<"$marks"

# The planted target's use of the program's door stops its build, naming the door.
if out="$(cmake --build "$build" --target traces/planted/CMakeFiles/traces_planted.dir/planted.cpp.o 2>&1)"; then
  echo "$out"
  echo "library door check failed: a library target nobody listed sent through the program's door"
  exit 1
fi
grep -q "the program's own door" <<<"$out" || { echo "$out"; echo "library door check failed: the planted use not named as the program's door"; exit 1; }
echo "the program's door is closed to the library's sources"
