#!/usr/bin/env bash
# start_standin.sh BIN_DIR WORK_DIR: the stand-in AutoCAD of the round trip.
# It holds sample_part.dxf, and its user answers every pick with it: the
# whole part at every selection, the lower left corner at every point, and
# places every inserted drawing to the right of the part.
#
# LMX_WINBUS and XDG_RUNTIME_DIR must name the private bus and runtime
# folders that the main program uses too. The work folder gets the link
# program and the toolbar (the palette's "UTL"), a CADLINK.INI choosing
# AutoCAD, the scenario, the stand-in's log (standin.log, "ready" once its
# windows are up) and, when it ends, its drawing with what was inserted
# (acad_drawing.dxf). The stand-in takes the place of this shell, so
# SIGTERM to this process ends it.
set -euo pipefail
if [ $# -ne 2 ] || [ -z "${LMX_WINBUS:-}" ] || [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  echo "usage: LMX_WINBUS=BUS XDG_RUNTIME_DIR=RUN $0 BIN_DIR WORK_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)

ln -sfn "$bin/Orrick" "$work/Orrick"
ln -sfn "$bin/Draxel" "$work/Draxel"
printf '1\r\n"AutoCAD","Orrick.exe","acad.bmp","Draxel.exe","draxel.bmp"\r\n' >"$work/CADLINK.INI"
cat >"$work/standin_scenario.txt" <<SCENARIO
# The stand-in AutoCAD of the round trip, written by start_standin.sh.
version 2000
drawing $here/sample_part.dxf
log standin.log
dump acad_drawing.dxf
unread_pause 1000
every select drawing
every point 0 0
every destination 200 0
SCENARIO
cd "$work"
exec "$bin/acad_standin" standin_scenario.txt
