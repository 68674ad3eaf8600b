#!/usr/bin/env bash
# Checks the catch-all handlers of the library: every `catch (...)` outside tests/ and bench/
# must log what it caught, rethrow, or hand a failure back to its caller. A handler whose body
# does none of these swallows the failure; the check lists it as file:line (function) and fails.
#
# What counts, in the handler's body (comments and the insides of string literals are not read):
#   rethrow    a `throw`
#   failure    a `return` with a value other than `true`, or an assignment of the reason to
#              the caller's error text (a name ending in "error", "errorstr", "errormessage"
#              or "failure")
#   log        a call of one of the library's own log functions, by its whole name:
#              logcaughtexception, zysessionlog, addcurrentsessionlog, addsessionlog,
#              addsessionloglist, addprintlog, addprintloglist, logcaught, Quicklog, sessionlog,
#              logfailedtx, logshutdownfailure, reporterror, log, logplain, and Log (a
#              connection's log)
# Nothing else does: a `return true;`, a message box or dialog, or a call whose name merely holds
# "log" (catalog, dialog, ...) reports nothing to anyone who keeps it.
#
# Usage: check-catch-all.sh [source folder]   (default: the folder above this script)
# Exits 1 when a silent handler is found, 2 when no sources are found, 0 otherwise.
set -euo pipefail

root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# The library's own log functions (see above).
logfunctions='logcaughtexception zysessionlog addcurrentsessionlog addsessionlog addsessionloglist addprintlog
addprintloglist logcaught Quicklog sessionlog logfailedtx logshutdownfailure reporterror log logplain Log'

# The handlers that stay silent on purpose: file, function, and why.
allowed='
base/sessionhook.cpp|zysessionlog|the session log writer itself: a line it cannot write has nowhere else to go
order/qzrdatadefn.cpp|addcurrentsessionlog|the session log writer of the data object: as above
db/mysqljartable.cpp|tmysqljartable::Quicklog|the table log writer: the line it writes carries the reason itself
'

files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(
  find . \( -path ./build -o -path './build-*' -o -path ./.git -o -path ./var -o -path ./tests \
            -o -path ./bench \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
if [ "${#files[@]}" -eq 0 ]; then
  echo "no sources found" >&2
  exit 2
fi

set +e
awk -v allowed="$allowed" -v logfunctions="$logfunctions" '
  BEGIN {
    n = split(allowed, rows, "\n")
    for (i = 1; i <= n; i++) {
      if (rows[i] == "") continue
      split(rows[i], f, "|")
      allow[f[1] "|" f[2]] = 1
    }
    n = split(logfunctions, names, /[ \t\n]+/)
    for (i = 1; i <= n; i++) if (names[i] != "") logname[names[i]] = 1
    bad = 0; files = 0; handlers = 0
  }
  # A return with a value other than true.
  function returnsfailure(text,   rest, at, before, value) {
    rest = text
    while ((at = index(rest, "return")) > 0) {
      before = at > 1 ? substr(rest, at - 1, 1) : ""
      rest = substr(rest, at + 6)
      if (before ~ /[A-Za-z0-9_]/ || rest ~ /^[A-Za-z0-9_]/) continue
      value = rest
      sub(/;.*$/, "", value)
      gsub(/^[ \t\n]+/, "", value); gsub(/[ \t\n]+$/, "", value)
      if (value != "" && value != "true") return 1
    }
    return 0
  }
  # A call of one of the named log functions (a member call included).
  function callslog(text,   rest, name) {
    rest = text
    while (match(rest, /[A-Za-z_][A-Za-z0-9_]*[ \t\n]*\(/)) {
      name = substr(rest, RSTART, RLENGTH)
      sub(/[ \t\n]*\($/, "", name)
      if (name in logname) return 1
      rest = substr(rest, RSTART + RLENGTH)
    }
    return 0
  }
  function finish(   ok) {
    ok = body ~ /(^|[^A-Za-z0-9_])throw([^A-Za-z0-9_]|$)/ ||
         returnsfailure(body) ||
         body ~ /[A-Za-z0-9_]*([Ee]rror|[Ee]rrorstr|[Ee]rrormessage|[Ff]ailure)[ \t]*=[^=]/ ||
         callslog(body)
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
    gsub(/"([^"\\]|\\.)*"/, "\"\"", text)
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
    if (bad) { print "silent catch-all handlers (see the lines above)" > "/dev/stderr"; exit 1 }
    printf "catch-all handlers report what they catch (%d handlers in %d files)\n", handlers, files
  }' "${files[@]}"
status=$?
set -e
# Any other failure of the reader is not a finding: it is said as such.
if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
  echo "the check could not read the sources (awk exit $status)" >&2
  exit 2
fi
exit "$status"
