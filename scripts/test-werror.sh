#!/usr/bin/env bash
# Checks the warnings-as-errors switch on a scratch copy of the tree: a warning planted in one
# library source stops the build of that file with DRENMOR_WERROR=ON, and is only printed
# without it.
#
#   scripts/test-werror.sh SOURCE_DIR
set -euo pipefail
src="$(cd "${1:?source folder}" && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/drenmor-werror.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# The tracked files only: no build folders, no local state.
(cd "$src" && git ls-files -z 2>/dev/null || find . -path ./build -prune -o -type f -print0) |
  (cd "$src" && xargs -0 cp --parents -t "$scratch")
# The smallest library source, so the two compiles of it cost little.
target=platform/numparse.cpp
[ -f "$scratch/$target" ] || { echo "werror check: $target is missing from the copy"; exit 1; }
# An unused variable: -Wall warns about it.
printf '\nint drenmor_planted_warning() {\n  int unused = 42;\n  return 0;\n}\n' >>"$scratch/$target"
object="platform/CMakeFiles/platform.dir/numparse.cpp.o"

build() {  # build FLAG -> output of configuring and compiling the one file
  # One build folder for both: the second configuring reuses the first one's compiler checks.
  local dir="$scratch/build"
  cmake -S "$scratch" -B "$dir" -G Ninja -DDRENMOR_TESTS=OFF -DDRENMOR_WERROR="$1" >"$dir.log" 2>&1 ||
    { cat "$dir.log"; echo "werror check: configuring failed"; exit 1; }
  cmake --build "$dir" --target "$object" 2>&1
}

if out="$(build ON)"; then
  echo "$out"
  echo "werror check failed: the planted warning did not stop the build with DRENMOR_WERROR=ON"
  exit 1
fi
grep -q "unused variable" <<<"$out" || { echo "$out"; echo "werror check failed: no warning named"; exit 1; }

out="$(build OFF)" || { echo "$out"; echo "werror check failed: without the switch a warning must not stop the build"; exit 1; }
grep -q "unused variable" <<<"$out" || { echo "$out"; echo "werror check failed: the warning was not printed"; exit 1; }
echo "warnings-as-errors switch checked"
