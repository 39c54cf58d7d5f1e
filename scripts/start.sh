#!/usr/bin/env bash
# Builds and starts the main program (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exe=build/bin/Lumarex6
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1200x24" "$exe" "$@"
fi
exec "$exe" "$@"
