#!/usr/bin/env bash
# Checks the folder order of the sources: no file includes a header of a folder that comes
# after its own in
#   platform -> base (base/mail, base/ui) -> db -> tables -> traces -> catalogue -> order
#   -> jobs -> calc -> printdesigner -> supplier -> inventory -> services -> app
# The library folders are checked; the test programs under tests/ may use any folder.
#
# Usage: check-folder-order.sh [source folder]   (default: the folder above this script)
# Prints one line per offending include and exits 1 when there is any, 0 otherwise.
set -euo pipefail

root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

order="platform base db tables traces catalogue order jobs calc printdesigner supplier inventory services app"

find . \( -path ./build -o -path './build-*' -o -path ./.git -o -path ./var -o -path ./tests \) -prune -o \
     -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 -r awk -v order="$order" '
    function rank(path,   i) {
      sub(/^\.\//, "", path)
      for (i = 1; i <= n; i++)
        if (index(path, names[i] "/") == 1) return i
      return ""
    }
    BEGIN { n = split(order, names, " "); bad = 0; files = 0 }
    FNR == 1 { own = rank(FILENAME); if (own != "") files++ }
    own != "" && /^[ \t]*#[ \t]*include[ \t]*"/ {
      header = $0
      sub(/^[^"]*"/, "", header)
      sub(/".*$/, "", header)
      target = rank(header)
      if (target != "" && target > own) {
        file = FILENAME
        sub(/^\.\//, "", file)
        printf "%s:%d: includes \"%s\", which comes after %s in the folder order\n", file, FNR, header, names[own]
        bad = 1
      }
    }
    END {
      if (files == 0) { print "no sources found" > "/dev/stderr"; exit 2 }
      if (bad) { print "folder order broken (see the lines above)" > "/dev/stderr"; exit 1 }
      printf "folder order holds (%d files)\n", files
    }'
