#!/usr/bin/env bash
# Runs "make run ARGS=ONCE" on a scratch copy of the example (its Makefile, scripts and
# examples, with the given build folder) and checks that the example folder over its limit
# raised an alert mail that the local mail catcher saved.
#
#   scripts/test-make-run.sh BUILD_DIR
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/drenmor-run.XXXXXX")"
cleanup() {
  # A monitor or server left by a failed run must not outlive the check.
  [ -f "$scratch/var/db.state" ] && "$top/scripts/mariadb-stop.sh" --state "$scratch/var/db.state" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
cp -r "$top/Makefile" "$top/scripts" "$top/examples" "$scratch/"

set +e
out="$(timeout 300 make -C "$scratch" --no-print-directory run BUILD_DIR="$build" ARGS=ONCE </dev/null 2>&1)"
rc=$?
set -e

fail() {
  echo "make run check failed: $1"
  echo "---- make run output ----"
  echo "$out"
  exit 1
}
[ "$rc" -eq 0 ] || fail "make run ended with $rc"
grep -q "^Mail: alerts go to a local mail catcher on 127.0.0.1:" <<<"$out" || fail "the mail catcher was not announced"
saved="$(sed -n -E 's/^Mail to lab-alerts@example.com saved as (var\/mail\/[0-9]+\.eml)$/\1/p' <<<"$out" | head -n 1)"
[ -n "$saved" ] || fail "no alert mail for lab-alerts@example.com was announced"
[ -f "$scratch/$saved" ] || fail "the announced mail $saved is not in the catcher's folder"
grep -q "examples/watched/outbox" "$scratch/$saved" || fail "the mail does not name the folder over its limit"
grep -q -i "^From: .*drenmor@localhost" "$scratch/$saved" || fail "the mail's sender is not the local lab address"
echo "alert mail saved as $saved"
