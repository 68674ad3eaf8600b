#!/usr/bin/env bash
# Runs every benchmark program of the bench build folder.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-bench}"
cd "$top"
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ "$found" = 1 ] || echo "no benchmarks built"
