#!/usr/bin/env bash
# Stops the private CUPS scheduler that cups-start.sh started and removes its folder.
#   cups-stop.sh (--state FILE | --default-state FILE)
# --default-state FILE: the file DRENMOR_CUPS_STATE names, or FILE when that is unset.
set -euo pipefail
state=""
while [ $# -gt 0 ]; do
  case "$1" in
    --state) state="$2"; shift 2 ;;
    --default-state) state="${DRENMOR_CUPS_STATE:-$2}"; shift 2 ;;
    *) echo "cups-stop: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -f "$state" ] || exit 0
pid="$(sed -n 's/^pid=//p' "$state")"
dir="$(sed -n 's/^dir=//p' "$state")"
if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
fi
case "$dir" in
  /tmp/drcups.*) rm -rf "$dir" ;;
esac
rm -f "$state"
