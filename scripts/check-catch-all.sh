#!/usr/bin/env bash
# Checks the catch-all handlers of the library: every `catch (...)` outside tests/ and bench/
# must log what it caught, rethrow, or return a result to its caller. A handler whose body does
# none of these swallows the failure; the check lists it as file:line (function) and fails.
#
# What counts, in the handler's body:
#   rethrow    a `throw`
#   result     a `return` with a value
#   log        a call whose name holds "log" (logcaughtexception, Quicklog, addsessionlog, ...)
#   error      an assignment to, or call of, a name ending in "error"/"errorstr"/"failure"
#
# Usage: check-catch-all.sh [source folder]   (default: the folder above this script)
# Exits 1 when a silent handler is found, 0 otherwise.
set -euo pipefail

root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# The handlers that stay silent on purpose: file, function, and why.
allowed='
base/sessionhook.cpp|zysessionlog|the session log writer itself: a line it cannot write has nowhere else to go
order/qzrdatadefn.cpp|addcurrentsessionlog|the session log writer of the data object: as above
db/mysqljartable.cpp|tmysqljartable::Quicklog|the table log writer: the line it writes carries the reason itself
'

find . \( -path ./build -o -path './build-*' -o -path ./.git -o -path ./var -o -path ./tests \
          -o -path ./bench \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 -r awk -v allowed="$allowed" '
    BEGIN {
      n = split(allowed, rows, "\n")
      for (i = 1; i <= n; i++) {
        if (rows[i] == "") continue
        split(rows[i], f, "|")
        allow[f[1] "|" f[2]] = 1
      }
      bad = 0; files = 0; handlers = 0
    }
    function finish(   ok) {
      ok = body ~ /(^|[^A-Za-z0-9_])throw([^A-Za-z0-9_]|$)/ ||
           body ~ /(^|[^A-Za-z0-9_])return[ \t]*[^; \t]/ ||
           body ~ /[A-Za-z0-9_]*[Ll][Oo][Gg][A-Za-z0-9_]*[ \t]*\(/ ||
           body ~ /[A-Za-z0-9_]*([Ee]rror|[Ee]rrorstr|[Ff]ailure)[ \t]*(=[^=]|\()/
      handlers++
      if (!ok && !((file "|" fn) in allow)) {
        printf "%s:%d: catch (...) in %s neither logs, rethrows nor returns a failure\n", file, line, fn
        bad = 1
      }
      inside = 0
    }
    FNR == 1 {
      if (inside) finish()
      file = FILENAME; sub(/^\.\//, "", file); files++; fn = "(file scope)"; inside = 0
    }
    # A definition starts at the left margin: remember its name for the report and the allow-list.
    /^[A-Za-z_~][^;]*\(/ && $0 !~ /^(namespace|using|return|if|for|while|switch|#)/ {
      head = $0; sub(/\(.*$/, "", head); sub(/^.*[ \t*&]/, "", head)
      if (head != "") fn = head
    }
    {
      text = $0
      sub(/\/\/.*$/, "", text)
      if (!inside && text ~ /catch[ \t]*\([ \t]*\.\.\.[ \t]*\)/) {
        inside = 1; line = FNR; depth = 0; body = ""; opened = 0
        text = substr(text, index(text, "catch"))
      }
      if (inside) {
        for (i = 1; i <= length(text); i++) {
          c = substr(text, i, 1)
          if (c == "{") { depth++; opened = 1; if (depth == 1) continue }
          if (c == "}") { depth--; if (opened && depth == 0) { finish(); break } }
          if (opened) body = body c
        }
        if (inside) body = body "\n"
      }
    }
    END {
      if (inside) finish()
      if (files == 0) { print "no sources found" > "/dev/stderr"; exit 2 }
      if (bad) { print "silent catch-all handlers (see the lines above)" > "/dev/stderr"; exit 1 }
      printf "catch-all handlers report what they catch (%d handlers in %d files)\n", handlers, files
    }'
