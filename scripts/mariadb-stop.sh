#!/usr/bin/env bash
# Stops a server started by mariadb-start.sh.
#
#   mariadb-stop.sh --state FILE
#
# Sends TERM to the server named in the state file and waits (up to a minute) for its pid file
# to go. A temporary data folder is removed with everything in it; a kept one stays. The state
# file is removed. Nothing to stop is not an error.
set -euo pipefail

state=""
while [ $# -gt 0 ]; do
  case "$1" in
    --state) state="$2"; shift 2 ;;
    *) echo "mariadb-stop: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$state" ] || { echo "mariadb-stop: --state FILE is required" >&2; exit 2; }
[ -f "$state" ] || { echo "mariadb-stop: no server recorded in $state"; exit 0; }

value() { sed -n "s/^$1=//p" "$state" | head -n 1; }
pidfile="$(value pidfile)"
datadir="$(value datadir)"
temporary="$(value temporary)"

status=0
if [ -n "$pidfile" ] && [ -f "$pidfile" ]; then
  pid="$(cat "$pidfile")"
  if kill -TERM "$pid" 2>/dev/null; then
    for _ in $(seq 1 600); do [ -f "$pidfile" ] || break; sleep 0.1; done
    if [ -f "$pidfile" ]; then
      echo "mariadb-stop: server $pid did not stop within a minute; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
      rm -f "$pidfile"
      status=1
    fi
  else
    rm -f "$pidfile"
  fi
fi

if [ "$temporary" = 1 ] && [ -n "$datadir" ]; then
  case "$datadir" in
    /tmp/drdb.*) rm -rf "$datadir" "$datadir.tmp" ;;
  esac
fi
rm -f "$state"
echo "MariaDB stopped"
exit "$status"
