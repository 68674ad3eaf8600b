#!/usr/bin/env bash
# Starts the monitor on the example configuration. The configuration is copied to var/ on the
# first run, so what the window changes never touches the examples.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
cd "$top"
source scripts/qt-env.sh
mkdir -p var
if [ ! -f var/Drenmor.ini ]; then
  cp examples/Drenmor.ini var/Drenmor.ini
fi
exec "$build/app/drenmor" "INI=$top/var/Drenmor.ini" "LOCALFOLDER=$top/var/" NODATABASE "$@"
