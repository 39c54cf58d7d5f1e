#!/usr/bin/env bash
# Builds the programs and starts the main program.
#
# Without arguments, when no CAD program answers on the window bus, the
# stand-in AutoCAD starts beside it holding a sample part, for the whole
# round trip: figures picked in the CAD drawing, laid onto an isometric face
# and drawn back into it. Both run on a window bus, runtime folder and work
# folder of their own, so the user's settings and CAD programs are left
# alone: a folder in $TMPDIR (or /tmp), or, when the program would refuse a
# work folder there, in $XDG_RUNTIME_DIR or /tmp. The work folder stays,
# with the stand-in's drawing, only when something was drawn into it. One
# round trip of a checkout runs at a time: its lock, like the build's, is a
# file only the user can open (build/.locks).
#
# --alone starts the program by itself; other arguments go to the program,
# which then starts by itself too and takes file names relative to the
# folder this script was started from. While a round trip of this checkout
# runs, such a start goes to the round trip's window bus, so a drawing
# named reaches the round trip's program; one it cannot open fails the
# start.
#
# A DISPLAY that does not answer is told before anything starts. Without a
# display the screen's folder follows the round trip's folder's rule.
#
# The terminal is told what each box of the programs says, with an English
# line for the known failures, and how the program ended; a failure ends
# this script with a failure status. Without a display the windows go to an
# Xvfb screen of their own, where a box that only tells is not shown. When
# the script ends (Ctrl+C, TERM and HUP included, at any moment) it ends
# every process the run started, the build, the link programs the main
# program started in sessions of their own and their boxes too, and removes
# what it made.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/bin
exe=$bin/Lumarex6
. "$root/scripts/build_lock.sh"
. "$root/scripts/checkout_path.sh"
# A path CMake cannot build in is told before anything starts.
buildable_path "$root" || exit 1

alone= round_trip= top= making= work= program_pid= standin= watcher= teller= status=0 ended= signalled= started=
xvfb_display= xvfb_killed=
# Each process this run starts carries this mark in its environment, and
# passes it on to what it starts: so the build's compilers and the link
# programs, which the build and the main program start in process groups
# and sessions of their own, are found and ended with it. The screen has a
# mark of its own: it ends last.
mark=LMX_START_RUN=$$.$(</proc/sys/kernel/random/uuid)
screen_mark=LMX_START_SCREEN=$$.$(</proc/sys/kernel/random/uuid)
# How the programs tell their boxes here: "also" beside the box, "only"
# instead of a box that only tells, on a screen nobody sees.
boxes=also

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

# The running processes that carry the mark (this run's by default).
marked() {
  grep -slzxF -- "${1:-$mark}" /proc/[0-9]*/environ 2>/dev/null | sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p' || true
}

# Whether any of the processes runs.
any_running() {
  local p
  for p; do running "$p" && return 0; done
  return 1
}

# Ends every process of this run: TERM, and KILL to those still running
# after ten seconds. Again until none is left, as one may start another.
end_marked() {
  local round i p pids
  for round in 1 2 3 4 5; do
    pids=$(marked)
    [ -n "$pids" ] || return 0
    kill -TERM $pids 2>/dev/null || true
    for i in $(seq 100); do
      any_running $pids || break
      sleep 0.1
    done
    for p in $pids; do
      ! running "$p" || kill -KILL "$p" 2>/dev/null || true
    done
  done
}

# Says in English what a box said, for the known failures; every line the
# programs write to their error stream is passed on.
tell_failures() {
  trap '' INT
  local line refused= elsewhere= ends="so it ends"
  # With a display a box that tells waits for its OK.
  [ "$boxes" = only ] || ends="so it ends once its box is answered (\"OK\"), or with Ctrl+C here"
  while IFS= read -r line; do
    printf '%s\n' "$line" >&2
    case $line in
      *"LUMAREXは既に起動しています。"*)
        echo "Lumarex6 runs already for this user, ${ends/it/this start}. End that copy first (\"終了\" on its palette, then \"はい\" if it asks), or hand it a drawing: scripts/start.sh --alone FILE" ;;
      *"起動中のLUMAREXにファイルを渡しました："*)
        echo "The running Lumarex6 took the drawing ${line#*起動中のLUMAREXにファイルを渡しました：}; this start ends." ;;
      *"起動中のLUMAREXはファイルを開けませんでした："*)
        if [ "$boxes" = only ]; then
          echo "The running Lumarex6 could not open the drawing (the line above says why), so this start fails and ends."
        else
          echo "The running Lumarex6 could not open the drawing (the line above says why), so this start fails; it ends once its box is answered (\"OK\"), or with Ctrl+C here."
        fi ;;
      *"起動中のLUMAREXにファイルを渡せませんでした"*)
        elsewhere=$(round_trip_elsewhere)
        if [ -n "$elsewhere" ]; then
          echo "The running Lumarex6 did not take the drawing: it is the round trip of the checkout $elsewhere, which listens only on its own window bus. Hand the drawing over with $elsewhere/scripts/start.sh --alone FILE, or end that round trip (\"終了\" on its palette, then \"はい\" if it asks) and start again."
        else
          echo "The running Lumarex6 did not take the drawing. End it (\"終了\" on its palette, then \"はい\" if it asks) and start again."
        fi ;;
      *"二重起動を確認できませんでした"*)
        echo "The program could not tell whether another copy of it runs (its lock could not be made, for the reason above), $ends." ;;
      *"作業フォルダの設定に失敗しました"*)
        if [ -n "$refused" ]; then
          echo "Lumarex6 found no work folder it can use (the lines above say which and why), $ends."
        elif [ -n "$round_trip" ]; then
          # The script made that folder, in TMPDIR or where it fell back to.
          echo "Lumarex6 could not make or write the round trip's work folder $work, which this script made in ${top%/*} ($(free_space "${top%/*}") free there: is it full or not writable?), $ends. Set TMPDIR to a folder of your own with room to spare (e.g. TMPDIR=/tmp) and start again."
        elif [ -n "${LUMAREX_WORK_DIR:-}" ]; then
          echo "Lumarex6 could not make or write its work folder $LUMAREX_WORK_DIR (LUMAREX_WORK_DIR), $ends."
        else
          echo "Lumarex6 could not make or write its work folder, $ends: that is $bin when the folder is the user's own and closed to others, else ${XDG_DATA_HOME:-$HOME/.local/share}/LUMAREX6; see that the user can make and write it."
        fi ;;
      *"次のフォルダは作業フォルダに使えません"*)
        refused=1
        case $line in
          *"代わりに次のフォルダを使います"*)
            echo "A work folder was refused (the line above says which and why); the last folder that line names is used instead." ;;
          *)
            echo "A work folder was refused (the line above says which and why)." ;;
        esac ;;
      *"CADリンク情報がありません。"*)
        echo "The link settings (CADLINK.INI in the program folder) name no CAD program, ${ends/it/Lumarex6}; choose one in the launcher: $bin/Lmx6_Menu" ;;
      *"ファイルが見つかりません："*)
        echo "The drawing named was not found." ;;
      *"を起動できませんでした。"*)
        echo "The link program could not be started; the request was not carried out." ;;
      *"作図できませんでした。確定図形は未出力のままです。"*)
        echo "The drawing did not reach the CAD program (the link program's answer is on the next line); the figures still count as not drawn back, so \"終了\" asks before it ends." ;;
      *"から図形を取り込めませんでした。"*|*"から点を取得できませんでした。"*|*"から距離を取得できませんでした。"*)
        echo "The CAD program did not give what was asked (the link program's answer is on the next line); the request was not carried out and its window comes back." ;;
      *"から予期しない応答がありました："*)
        echo "The link program gave an answer of another kind than the request takes; the request was not carried out." ;;
      *"が応答せずに終了しました。"*)
        echo "The link program ended without an answer; the request was not carried out." ;;
      *"起動しているAutoCADが見つかりません."*)
        echo "No AutoCAD answers on the window bus, so the link program did not carry out the request." ;;
      *"図脳2DCADとの通信ができません"*)
        echo "No Zuno 2D CAD answers on the window bus, so the link program did not carry out the request." ;;
    esac >&2
    # On a screen nobody sees a box that asks is shown all the same.
    case $boxes:$line in
      only:*か|only:*か？|only:*か\?)
        echo "It waits for an answer on the virtual screen, which nobody sees: answer it there (xdotool) or end all with Ctrl+C here." >&2 ;;
    esac
  done
}

# Says how a program ended by itself, when not well.
tell_end() {
  local name=$1 code=$2
  if [ "$code" -gt 128 ]; then
    echo "$name ended by signal $(kill -l "$((code - 128))" 2>/dev/null || echo "$((code - 128))") (status $code)." >&2
  elif [ "$code" -ne 0 ]; then
    echo "$name ended with status $code." >&2
  fi
}

# Waits ten seconds for the process to end by itself, then ends it.
await_process() {
  local i
  for i in $(seq 100); do
    running "$1" || return 0
    sleep 0.1
  done
  end_process "$1"
}

finish() {
  local code=$? p last=${!:-} i
  # A second signal does not cut the end short.
  trap '' INT TERM HUP
  # A process started just before the signal carries its mark once it runs
  # its program.
  for i in $(seq 50); do
    [ -n "$last" ] && running "$last" && cmp -s "/proc/$last/environ" "/proc/$$/environ" 2>/dev/null || break
    sleep 0.01
  done
  # The end goes on whatever fails, a terminal that went away included.
  set +e
  [ "$status" -ne 0 ] || status=$code
  # A stand-in that ended before its time; on a Ctrl+C it may end first.
  if [ -n "$standin" ] && [ -z "$signalled" ] && ! running "$standin"; then
    echo "The stand-in AutoCAD ended by itself; what it said:" >&2
    said_by_standin
    [ "$status" -ne 0 ] || status=1
  fi
  [ -z "$watcher" ] || end_process "$watcher" || true
  [ -z "$program_pid" ] || end_process "$program_pid" || true
  # The build, the stand-in (which writes its drawing as it ends) and what
  # the program started.
  end_marked
  # The program's error stream ends with the last process that holds it.
  [ -z "$teller" ] || await_process "$teller" || true
  [ -z "$ended" ] || tell_end Lumarex6 "$ended"
  # A program on the user's own window bus that was ended leaves its
  # windows there; a client's look at the bus removes them.
  [ -z "$started" ] || [ -n "$round_trip" ] || env "$mark" "$bin/cad_probe" >/dev/null 2>&1 </dev/null
  # A killed Xvfb leaves its lock and socket.
  for p in $(marked "$screen_mark"); do
    end_process "$p" || xvfb_killed=1
  done
  [ -z "$xvfb_killed" ] || rm -f "/tmp/.X${xvfb_display#:}-lock" "/tmp/.X11-unix/X${xvfb_display#:}"
  # A folder cut short as it was made is empty.
  [ -z "$making" ] || ! [ -O "$making" ] || rmdir "$making"
  if [ -n "$top" ]; then
    if [ -n "$standin" ] && drawn_into; then
      rm -rf "$top/bus" "$top/run" "$top/x"
      echo "The stand-in AutoCAD's drawing: $work/acad_drawing.dxf"
    else
      rm -rf "$top"
    fi
  fi
  exit "$status"
}
trap finish EXIT
trap 'status=130 signalled=1; exit' INT
trap 'status=143 signalled=1; exit' TERM
trap 'status=129 signalled=1; exit' HUP

# The free space of the folder's file system.
free_space() {
  df -Pk "$1" 2>/dev/null | awk 'NR == 2 { print $4 " kB" }'
}

# What the stand-in said; a full folder cuts it short.
said_by_standin() {
  if [ -s "$work/standin.out" ]; then
    cat "$work/standin.out" >&2
  else
    echo "(nothing; $(free_space "$work") free in $work: is TMPDIR full?)" >&2
  fi
}

# The folder this run keeps its own things in (the screen's, the round
# trip's), in the first of $TMPDIR (or /tmp), $XDG_RUNTIME_DIR and /tmp where
# a folder can be made that the program would take as its work folder: the
# user's own, on a way nobody else can change (cad_probe tells by the
# program's own rule). Nothing is left in a place refused.
own_folder() {
  [ -z "$top" ] || return 0
  local base made i why= reason free first="TMPDIR (${TMPDIR:-})"
  [ -n "${TMPDIR:-}" ] || first=/tmp
  for base in "${TMPDIR:-/tmp}" ${XDG_RUNTIME_DIR:+"$XDG_RUNTIME_DIR"} /tmp; do
    if [ "${base#/}" = "$base" ]; then
      [ -n "$why" ] || why="it is no absolute path"
      continue
    fi
    # Named before it is made, so that the end finds it whenever it comes;
    # a name another user took is passed over.
    for i in $(seq 20); do
      making=$(mktemp -u "$base/lumarex6.XXXXXX")
      made=$(mkdir -m 700 "$making" 2>&1) && break
      making=
      [[ $made == *"File exists"* ]] || break
    done
    if [ -z "$making" ]; then
      [ -n "$why" ] || why="no folder can be made in it (${made#mkdir: })"
      continue
    fi
    # A full place takes the folder but not what the run writes into it.
    free=$(df -Pk "$making" 2>/dev/null | awk 'NR == 2 { print $4 }')
    if [ -n "$free" ] && [ "$free" -lt 1024 ] 2>/dev/null; then
      [ -n "$why" ] || why="it has only $free kB free (is it full?)"
      rmdir "$making" 2>/dev/null || true
      making=
      continue
    fi
    top=$making making=
    if reason=$("$bin/cad_probe" --work-folder "$top"); then
      [ -z "$round_trip" ] || mkdir -m 700 "$top/work"
      break
    fi
    [ -n "$why" ] || why="the program would not take a work folder in it: $reason"
    # Where others may have swapped it, what is there is not removed.
    rm -rf "$top" 2>/dev/null || true
    top=
  done
  if [ -z "$top" ]; then
    echo "This run cannot keep its folder in $first: $why." >&2
    echo "Set TMPDIR to a folder of your own that only you can write, on a way only you and root can write (e.g. TMPDIR=/tmp), and start again." >&2
    return 1
  fi
  [ -z "$round_trip" ] || work=$top/work
  [ -z "$why" ] || echo "This run keeps its folder in ${top%/*}, not in $first: $why."
}

# Programs on a virtual screen get no session bus: one started for them on
# demand would outlive them.
no_session_bus() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || export DBUS_SESSION_BUS_ADDRESS=disabled:
}

# Without a display: an Xvfb screen on the first free display from :99 on,
# open only to this user's programs through an authority file of its own.
start_xvfb() {
  own_folder
  mkdir -m 700 "$top/x"
  local n cookie ready=$top/x/ready xvfb
  export XAUTHORITY=$top/x/authority
  cookie=$(mcookie)
  mkfifo "$ready"
  for n in $(seq 99 199); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    : >"$XAUTHORITY"
    # xauth says nothing when it cannot write the file (a full folder).
    xauth -q -f "$XAUTHORITY" add ":$n" . "$cookie"
    if [ -z "$(xauth -f "$XAUTHORITY" list 2>/dev/null)" ]; then
      echo "The virtual screen's authority file could not be written in $top/x ($(free_space "$top/x") free there: is TMPDIR full?)." >&2
      return 1
    fi
    # In a session of its own Ctrl+C does not reach it: it ends after the
    # program.
    xvfb_display=:$n
    env "$screen_mark" setsid Xvfb ":$n" -auth "$XAUTHORITY" -nolisten tcp -noreset -screen 0 1920x1200x24 \
      -displayfd 8 8>"$ready" 9>&- </dev/null >>"$top/x/xvfb.log" 2>&1 &
    xvfb=$!
    # Xvfb writes the display's number once it takes connections.
    if read -r _ <"$ready"; then
      export DISPLAY=:$n
      unset WAYLAND_DISPLAY
      no_session_bus
      boxes=only
      echo "No display: the windows are on a virtual screen (Xvfb $DISPLAY) that nobody sees; a message"
      echo "of the programs is said here instead. Ctrl+C here ends them and the screen. To look at it"
      echo "from another terminal:"
      printf '  DISPLAY=%s XAUTHORITY=%q import -window root screen.png\n' "$DISPLAY" "$XAUTHORITY"
      return 0
    fi
    while running "$xvfb"; do sleep 0.1; done
    xvfb= xvfb_display=
  done
  echo "Xvfb did not start:" >&2
  cat "$top/x/xvfb.log" >&2
  return 1
}

# A round trip of this checkout that runs: its program listens on the
# round trip's own window bus, which this start then takes.
round_trip_bus() {
  local lock=$root/build/.locks/round_trip.lock fd pid= folder=
  [ -f "$lock" ] || return 0
  exec {fd}<"$lock" || return 0
  if ! flock -n -s "$fd"; then
    { read -r pid && read -r folder; } <&"$fd" || true
  fi
  exec {fd}<&-
  if [ -n "$folder" ] && [ -d "$folder/bus" ] && [ -O "$folder/bus" ] && [ -O "$folder/run" ]; then
    echo "A round trip of this checkout runs (process $pid): this start goes to its window bus."
    export LMX_WINBUS=$folder/bus XDG_RUNTIME_DIR=$folder/run
    # Without a display of its own it takes the round trip's virtual screen,
    # where the program it hands its drawing to is shown.
    local screen=
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -f "$folder/x/authority" ] && [ -O "$folder/x/authority" ]; then
      screen=$(xauth -f "$folder/x/authority" list 2>/dev/null | sed -n 's|^[^ ]*\(:[0-9][0-9]*\) .*|\1|p' | head -n 1)
    fi
    if [ -n "$screen" ]; then
      export DISPLAY=$screen XAUTHORITY=$folder/x/authority
      no_session_bus
      boxes=only
      echo "No display: this start takes the round trip's virtual screen (Xvfb $DISPLAY); a message of the"
      echo "program is said here instead."
    fi
  fi
}

# The checkout whose round trip runs the user's Lumarex6, when it is not this
# one: the processes of a round trip carry its checkout. Only those that
# share this start's single-instance lock count (LMX_LOCK_SCOPE, which
# stands for the home folder, the same).
round_trip_elsewhere() {
  local p env checkout
  for p in $(grep -slz '^LMX_ROUND_TRIP_OF=' /proc/[0-9]*/environ 2>/dev/null | sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p'); do
    [ -O "/proc/$p" ] || continue
    env=$(tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null) || continue
    [ "$(sed -n 's/^LMX_LOCK_SCOPE=//p' <<<"$env")" = "${LMX_LOCK_SCOPE:-}" ] || continue
    checkout=$(sed -n 's/^LMX_ROUND_TRIP_OF=//p' <<<"$env")
    if [ -n "$checkout" ] && [ "$checkout" != "$root" ]; then
      printf '%s\n' "$checkout"
      return
    fi
  done
}

# A display named that does not answer would end the programs as they
# start: said before anything is built or started.
if [ -n "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then
  echo "The display DISPLAY=$DISPLAY does not answer: is its X server running, and may this user use it (XAUTHORITY)?" >&2
  echo "Start with a display that answers, or without one for a virtual screen of this script's: env -u DISPLAY scripts/start.sh" >&2
  exit 1
fi

if [ ! -x "$exe" ]; then
  echo "The first build: the five programs, their pictures and the stand-ins, into build/ (some 170 steps;"
  echo "about 10 minutes with 3 jobs, less with more cores; CMAKE_BUILD_PARALLEL_LEVEL sets the jobs)."
  echo "Later starts build only what changed."
fi
# In the background, so that a signal ends it at once, with all it started.
env "$mark" "$root/scripts/build.sh" programs </dev/null 9>&- &
wait $!

if [ "${1:-}" = --alone ]; then
  alone=1
  shift
fi
if [ -z "$alone" ] && [ $# -eq 0 ]; then
  if env "$mark" "$bin/cad_probe" </dev/null; then
    echo "A CAD program answers on the window bus: the stand-in AutoCAD is not started."
  else
    round_trip=1
  fi
fi

if [ -n "$round_trip" ]; then
  # Descriptor 9 holds the checkout's round-trip lock; no child takes it.
  # It names this script and the round trip's folder.
  lock_folder "$root/build"
  round_trip_lock=$(lock_file "$root/build" round_trip.lock)
  exec 9<>"$round_trip_lock"
  if ! flock -n 9; then
    echo "A round trip of this checkout runs already ($(lock_holder 9))." >&2
    echo "End it first: \"終了\" in its palette, or Ctrl+C in its terminal." >&2
    exit 1
  fi
  echo $$ >"$round_trip_lock"
else
  round_trip_bus
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  start_xvfb
fi

# The program runs in the background so that a signal to this script ends it
# at once; it reads this script's standard input, and its error stream goes
# through tell_failures.
run_program() {
  local said code=0
  exec {said}> >(tell_failures 9>&-)
  teller=$!
  started=1
  env "$mark" LMX_TERMINAL_BOXES=$boxes "$exe" "$@" <&0 2>&"$said" {said}>&- 9>&- &
  program_pid=$!
  exec {said}>&-
  wait "$program_pid" || code=$?
  program_pid= ended=$code status=$code
  exit
}

if [ -z "$round_trip" ]; then
  run_program "$@"
fi

own_folder
mkdir -m 700 "$top/bus" "$top/run"
printf '%s\n%s\n' $$ "$top" >"$round_trip_lock"
# A Wayland display named in the user's runtime folder stays found.
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
fi
export LMX_WINBUS=$top/bus XDG_RUNTIME_DIR=$top/run LUMAREX_WORK_DIR=$work LMX_ROUND_TRIP_OF=$root

# Whether anything was drawn into the stand-in's drawing.
drawn_into() {
  grep -Eq '^(imported|made|erased|moved) ' "$work/standin.log" 2>/dev/null
}

env "$mark" "$root/testing/acad_standin/round_trip/start_standin.sh" "$bin" "$work" \
  </dev/null >"$work/standin.out" 2>&1 9>&- &
standin=$!

until grep -q '^ready' "$work/standin.log" 2>/dev/null; do
  if ! running "$standin"; then
    echo "The stand-in AutoCAD did not start; what it said:" >&2
    said_by_standin
    standin= status=1
    exit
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
    # It ends with the script, however that ends.
    [ -e "/proc/$$" ] || exit 0
  done
}
watch_standin </dev/null 9>&- &
watcher=$!

echo "Stand-in AutoCAD ready with a sample part; once something is drawn into it, it is kept in"
echo "  $work/acad_drawing.dxf"
if [ "$boxes" = only ]; then
  echo "Its palette is on the virtual screen, which nobody sees: to work the round trip by hand, start"
  echo "this from a desktop session (a display). Ctrl+C here ends it."
else
  echo "On the palette press \"１面\" (the second button, a small blue square inside a larger one) and"
  echo "\"いいえ\" to centre lines; then a face such as \"右面\", \"確定\", \"CAD\" and \"CADに作図\"."
  echo "To end: \"終了\" (the last button, a door with an arrow), then \"はい\" if it asks; or Ctrl+C here."
fi
run_program
