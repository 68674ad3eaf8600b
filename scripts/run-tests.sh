#!/usr/bin/env bash
# Runs every test of the build folder with CTest. Servers the tests need are started and
# stopped by CTest fixtures that call the scripts in this folder.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
cd "$top"
source scripts/qt-env.sh
export LC_ALL=C.UTF-8
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
