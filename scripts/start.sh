#!/usr/bin/env bash
# Builds the programs and starts the main program.
#
# Without arguments, when no CAD program answers on the window bus, the
# stand-in AutoCAD starts beside it holding a sample part, for the whole
# round trip: figures picked in the CAD drawing, laid onto an isometric face
# and drawn back into it. Both run on a window bus, runtime folder and work
# folder of their own, so the user's settings and CAD programs are left
# alone; the stand-in and the link programs end with the program. The work
# folder stays, with the stand-in's drawing, only when something was drawn
# into it. One round trip of a checkout runs at a time.
#
# --alone starts the program by itself; other arguments go to the program,
# which then starts by itself too and takes file names relative to the
# folder this script was started from.
#
# Without a display the windows go to an Xvfb screen of their own, which
# ends with the program. Whatever the script made in $TMPDIR (or /tmp) is
# removed when it ends, Ctrl+C included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" programs
bin=$root/build/bin
exe=$bin/Lumarex6

alone=
if [ "${1:-}" = --alone ]; then
  alone=1
  shift
fi
round_trip=
if [ -z "$alone" ] && [ $# -eq 0 ]; then
  if "$bin/cad_probe"; then
    echo "A CAD program answers on the window bus: the stand-in AutoCAD is not started."
  else
    round_trip=1
  fi
fi

if [ -n "$round_trip" ]; then
  # Descriptor 9 holds the checkout's round-trip lock; no child takes it.
  exec 9<>"$root/build/round_trip.lock"
  if ! flock -n 9; then
    echo "A round trip of this checkout runs already (process $(head -n 1 <&9 || true))." >&2
    echo "End it first: \"終了\" in its palette, or Ctrl+C in its terminal." >&2
    exit 1
  fi
  echo $$ >"$root/build/round_trip.lock"
fi

top= program_pid= standin= watcher= xvfb= status=0

# Whether the process runs (an ended child not yet waited for does not).
running() {
  local state
  { read -r _ _ state _ <"/proc/$1/stat"; } 2>/dev/null && [ "$state" != Z ]
}

# Ends the process: TERM, and KILL when it has not ended within ten seconds
# (then status 1). It is watched, not waited for: the shell may have taken
# its status already.
end_process() {
  local i
  kill -TERM "$1" 2>/dev/null || return 0
  for i in $(seq 100); do
    running "$1" || return 0
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  while running "$1"; do sleep 0.1; done
  return 1
}

finish() {
  trap - INT TERM HUP
  [ -z "$program_pid" ] || end_process "$program_pid" || true
  if [ -n "$standin" ]; then
    # The stand-in writes its drawing as it ends.
    end_process "$standin" || true
    # A link program still running from the work folder.
    local p arg0
    for p in /proc/[0-9]*; do
      { IFS= read -r -d '' arg0 <"$p/cmdline"; } 2>/dev/null || continue
      [ "$arg0" = "$work/Orrick" ] && kill "${p#/proc/}" 2>/dev/null
    done
  fi
  [ -z "$watcher" ] || end_process "$watcher" || true
  # A killed Xvfb leaves its lock and socket.
  [ -z "$xvfb" ] || end_process "$xvfb" || rm -f "/tmp/.X${DISPLAY#:}-lock" "/tmp/.X11-unix/X${DISPLAY#:}"
  [ -n "$top" ] || return 0
  if [ -n "$standin" ] && drawn_into; then
    rm -rf "$top/bus" "$top/run" "$top/x"
    echo "The stand-in AutoCAD's drawing: $work/acad_drawing.dxf"
  else
    rm -rf "$top"
  fi
  return 0
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The folder this run keeps its own things in.
own_folder() {
  [ -n "$top" ] || top=$(mktemp -d "${TMPDIR:-/tmp}/lumarex6.XXXXXX")
}

# Without a display: an Xvfb screen on the first free display from :99 on,
# open only to this user's programs through an authority file of its own.
start_xvfb() {
  own_folder
  mkdir -m 700 "$top/x"
  local n cookie ready=$top/x/ready
  export XAUTHORITY=$top/x/authority
  cookie=$(mcookie)
  mkfifo "$ready"
  for n in $(seq 99 199); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    : >"$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add ":$n" . "$cookie"
    # In a session of its own Ctrl+C does not reach it: it ends after the
    # program.
    setsid Xvfb ":$n" -auth "$XAUTHORITY" -nolisten tcp -noreset -screen 0 1920x1200x24 -displayfd 8 \
      8>"$ready" 9>&- </dev/null >>"$top/x/xvfb.log" 2>&1 &
    xvfb=$!
    # Xvfb writes the display's number once it takes connections.
    if read -r _ <"$ready"; then
      export DISPLAY=:$n
      unset WAYLAND_DISPLAY
      echo "No display: the windows are on a virtual screen (Xvfb $DISPLAY) that nobody sees."
      echo "Ctrl+C here ends them and the screen. To look at it from another terminal:"
      printf '  DISPLAY=%s XAUTHORITY=%q import -window root screen.png\n' "$DISPLAY" "$XAUTHORITY"
      return 0
    fi
    while running "$xvfb"; do sleep 0.1; done
    xvfb=
  done
  echo "Xvfb did not start:" >&2
  cat "$top/x/xvfb.log" >&2
  return 1
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  start_xvfb
fi

# The program runs in the background so that a signal to this script ends it
# at once; it reads this script's standard input.
run_program() {
  "$exe" "$@" <&0 9>&- &
  program_pid=$!
  wait "$program_pid" || status=$?
  program_pid=
  exit "$status"
}

if [ -z "$round_trip" ]; then
  run_program "$@"
fi

own_folder
work=$top/work
mkdir -m 700 "$top/bus" "$top/run" "$work"
# A Wayland display named in the user's runtime folder stays found.
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
fi
export LMX_WINBUS=$top/bus XDG_RUNTIME_DIR=$top/run LUMAREX_WORK_DIR=$work

# Whether anything was drawn into the stand-in's drawing.
drawn_into() {
  grep -Eq '^(imported|made|erased|moved) ' "$work/standin.log" 2>/dev/null
}

"$root/testing/acad_standin/round_trip/start_standin.sh" "$bin" "$work" </dev/null >"$work/standin.out" 2>&1 9>&- &
standin=$!

until grep -q '^ready' "$work/standin.log" 2>/dev/null; do
  if ! kill -0 "$standin" 2>/dev/null; then
    echo "The stand-in AutoCAD did not start:" >&2
    cat "$work/standin.out" >&2
    exit 1
  fi
  sleep 0.1
done

# Tells the terminal what the stand-in received as it arrives, and has the
# stand-in write its drawing at once.
watch_standin() {
  local line partial= rest
  exec 7<"$work/standin.log"
  while :; do
    while IFS= read -r line <&7 || { partial+=$line; false; }; do
      line=$partial$line partial=
      case $line in
        "imported "*)
          rest=${line#imported }
          echo "The stand-in AutoCAD received a drawing of ${rest%% *} figures." ;;
        "moved "*)
          echo "It placed them by ${line##* }; its drawing with them: $work/acad_drawing.dxf"
          kill -USR1 "$standin" 2>/dev/null || true ;;
      esac
    done
    sleep 0.2
  done
}
watch_standin </dev/null 9>&- &
watcher=$!

echo "Stand-in AutoCAD ready with a sample part; once something is drawn into it, it is kept in"
echo "  $work/acad_drawing.dxf"
echo "On the palette press \"１面\" (the second button, a small blue square inside a larger one) and"
echo "\"いいえ\" to centre lines; then a face such as \"右面\", \"確定\", \"CAD\" and \"CADに作図\"."
run_program
