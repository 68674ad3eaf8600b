#!/usr/bin/env bash
# Checks the mark on the program's door of the connection (platform/sqlconnection.h): a library
# source (built with DRENMOR_LIBRARY_CODE, where deprecated declarations are errors) that sends
# through conn.Execute, Query, Prepare ... does not compile; one that sends through
# conn.Library() or names conn.Program() does; and the program and the tests keep the plain
# members.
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
echo "the program's door is closed to the library's sources"
