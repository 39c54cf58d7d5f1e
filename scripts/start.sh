#!/usr/bin/env bash
# Builds and starts the main program (under Xvfb when there is no display).
#
# Without arguments, when no CAD program answers on the window bus, the
# stand-in AutoCAD starts beside it holding a sample part, for the whole
# round trip: figures picked in the CAD drawing, laid onto an isometric face
# and drawn back into it. Both run on a window bus, runtime folder and work
# folder of their own, so the user's settings and CAD programs are left
# alone; the stand-in and the link programs end with the program, and the
# stand-in's drawing stays in the work folder.
#
# --alone starts the program by itself; other arguments go to the program,
# which then starts by itself too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
bin=$PWD/build/bin
exe=$bin/Lumarex6

program() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1920x1200x24" "$exe" "$@"
  else
    "$exe" "$@"
  fi
}

alone=
if [ "${1:-}" = --alone ]; then
  alone=1
  shift
fi
if [ -n "$alone" ] || [ $# -gt 0 ] || "$bin/cad_probe"; then
  [ -n "$alone" ] || [ $# -gt 0 ] || echo "A CAD program answers on the window bus: the stand-in AutoCAD is not started."
  program "$@"
  exit
fi

top=$(mktemp -d "${TMPDIR:-/tmp}/lumarex6-round-trip.XXXXXX")
work=$top/work
mkdir -m 700 "$top/bus" "$top/run" "$work"
# A Wayland display named in the user's runtime folder stays found.
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
fi
export LMX_WINBUS=$top/bus XDG_RUNTIME_DIR=$top/run LUMAREX_WORK_DIR=$work

testing/acad_standin/round_trip/start_standin.sh "$bin" "$work" >"$work/standin.out" 2>&1 &
standin=$!
finish() {
  kill -TERM "$standin" 2>/dev/null || true
  wait "$standin" 2>/dev/null || true
  # A link program still running from the work folder.
  local p arg0
  for p in /proc/[0-9]*; do
    { IFS= read -r -d '' arg0 <"$p/cmdline"; } 2>/dev/null || continue
    [ "$arg0" = "$work/Orrick" ] && kill "${p#/proc/}" 2>/dev/null
  done
  rm -rf "$top/bus" "$top/run"
  [ -f "$work/acad_drawing.dxf" ] && echo "The stand-in AutoCAD's drawing: $work/acad_drawing.dxf"
  return 0
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

until grep -q '^ready' "$work/standin.log" 2>/dev/null; do
  if ! kill -0 "$standin" 2>/dev/null; then
    echo "The stand-in AutoCAD did not start:" >&2
    cat "$work/standin.out" >&2
    exit 1
  fi
  sleep 0.1
done
echo "Stand-in AutoCAD ready with a sample part; its drawing, with what is drawn into it, goes to"
echo "  $work/acad_drawing.dxf when the program ends."
echo "Press \"１面\" (\"いいえ\" to centre lines), a face such as \"右面\", \"確定\", \"CAD\" and \"CADに作図\"."
program
