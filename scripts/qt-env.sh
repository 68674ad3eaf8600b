# Sourced by the run and test scripts: what Qt needs on a machine without a desktop session.
# XDG_RUNTIME_DIR must be a folder of mode 0700; without a display Qt uses its offscreen platform.
_top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ] || [ ! -O "${XDG_RUNTIME_DIR}" ]; then
  export XDG_RUNTIME_DIR="$_top/var/run-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
unset _top
