#!/usr/bin/env bash
# The folder-order check on a scratch copy of the sources: the copy passes as it is, and each
# deliberately wrong include below makes the check fail and name the file and line; an include
# the order allows does not.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="${1:-$(cd "$here/.." && pwd)}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

copy() {
  mkdir -p "$scratch/src"
  (cd "$root" && find . \( -path ./build -o -path './build-*' -o -path ./.git -o -path ./var \) \
     -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
     tar -cf - --null -T -) | tar -xf - -C "$scratch/src"
}

failures=0
# expect <pass|fail> <file> <include>: adds the include to the file of the copy and runs the
# check, then puts the file back as it was, so every case starts from the unchanged copy.
expect() {
  local want="$1" file="$2" header="$3" out status target="$scratch/src/$2" kept=""
  mkdir -p "$(dirname "$target")"
  if [ -f "$target" ]; then cp -p "$target" "$scratch/kept"; kept=1; fi
  printf '#include "%s"\n' "$header" >>"$target"
  set +e
  out="$("$here/check-folder-order.sh" "$scratch/src" 2>&1)"
  status=$?
  set -e
  if [ -n "$kept" ]; then mv "$scratch/kept" "$target"; else rm -f "$target"; fi
  if [ "$want" = fail ]; then
    if [ "$status" -eq 0 ] || ! grep -q "^$file:[0-9]*: includes \"$header\"" <<<"$out"; then
      echo "FAILED: $file including $header was not caught"
      echo "$out"
      failures=$((failures + 1))
      return
    fi
  elif [ "$status" -ne 0 ]; then
    echo "FAILED: $file including $header was refused"
    echo "$out"
    failures=$((failures + 1))
    return
  fi
  echo "ok: $want $file -> $header"
}

copy
if ! "$here/check-folder-order.sh" "$scratch/src" >/dev/null; then
  echo "FAILED: the unchanged copy does not pass"
  failures=$((failures + 1))
fi
expect fail tables/zysettings.cpp order/qzrdatadefn.h
expect fail base/qzrstrings.h db/mysqljartable.h
expect fail platform/scratch.cpp base/zycommon.h
expect fail db/dbjar.cpp services/zycommon.h
expect pass app/scratch.cpp tables/zydataapp.h
expect pass order/qzrdatadefn.cpp base/sessionhook.h
expect pass tests/catalogue/scratch.cpp order/qzrdatadefn.h

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "folder-order check: all cases as expected"
