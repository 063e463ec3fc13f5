#!/usr/bin/env bash
# The installed program (the tree cmake --install makes) under a real X
# server, started by a normal user who may not write in the installation,
# with an empty home, as on the first start after installing:
# - the project dialog opens on the demonstration project copied into the
#   user's data folder; its item menu is in Dutch (pictured in
#   SCREENSHOTS/morvane_project_dialog_menu.png);
# - after OK the focus is on "Start Update": Enter starts the run, which ends
#   with "Update klaar" and the new project beside the copy;
# - an old project of the user's in a folder the user cannot write is
#   converted into the user's home.
# Nothing is written in the installation or in the old projects.
# Usage: InstalledUnderXvfb.sh BUILD_DIR BOX_LOG PICTURE SCREENSHOTS   (exit 77: skipped)
set -euo pipefail

build=$1
box_log=$2
picture=$3
screenshots=$4
for tool in Xvfb xdotool setpriv; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "skipped: the test takes a user's identity, which needs root"; exit 77; }
user=$(id -u nobody 2>/dev/null) || { echo "skipped: no user nobody"; exit 77; }
group=$(id -g nobody)

. "$(dirname "$0")/XSession.sh"
start_work
chmod 755 "$work"
mkdir -p "$screenshots"
cmake --install "$build" --prefix "$work/inst" >"$work/install.log" ||
  { cat "$work/install.log"; exit 1; }
data=$work/inst/share/zantor
# An old project of the user's in a folder the user cannot write.
mkdir -p "$work/readonly"
cp -r "$data/Demo" "$work/readonly/Geluid"
chmod 755 "$work/readonly"
chown -R "$user:$group" "$work/readonly/Geluid"
home=$work/home
mkdir -p "$home/tmp" "$home/runtime"
chmod 700 "$home/runtime"
chown -R "$user:$group" "$home"
fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
installed=$(fingerprint "$work/inst")
readonly_before=$(fingerprint "$work/readonly")

start_x_server

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
gone() { ! visible "$1" >/dev/null; }
said() { grep -q "^$pid $1" "$home/boxes.log" 2>/dev/null; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

# Starts the installed program as the user; sets WINDOW.
start_program() {
  setpriv --reuid="$user" --regid="$group" --clear-groups \
    env -i HOME="$home" TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/runtime" DISPLAY="$DISPLAY" \
    LANG=C.UTF-8 LD_PRELOAD="$box_log" MORVANE_BOX_LOG="$home/boxes.log" \
    "$work/inst/bin/Morvane" &
  pid=$!
  WINDOW=$(timeout 30 xdotool search --sync --onlyvisible --name '^Project updaten naar V5.22$' | head -1)
}

# "Selecteer"; returns with the project dialog open.
open_dialog() {
  xdotool mousemove --window "$WINDOW" 455 23 click 1
  wait_for 30 "project dialog" eval '[ -n "$(visible "^Selecteer Project\$")" ]'
  sleep 0.5
}

# OK in the project dialog (Enter: the list has the focus), then Enter in the
# window, which starts the run when the focus is on "Start Update"; waits
# for "Update klaar" and closes the program.
choose_and_start() {
  xdotool windowfocus --sync "$(visible '^Selecteer Project$' | head -1)" key Return
  wait_for 30 "closing of the project dialog" gone '^Selecteer Project$'
  sleep 0.3
  xdotool windowfocus --sync "$WINDOW" key Return
  wait_for 120 "end of the run" said "Informatie: "
  grep -q "^$pid Informatie: Update klaar$" "$home/boxes.log" ||
    { echo "failed: the run ended with $(grep "^$pid " "$home/boxes.log")"; return 1; }
  wait_for 30 "box \"Informatie\"" eval '[ -n "$(visible "^Informatie\$")" ]'
  xdotool windowfocus --sync "$(visible '^Informatie$' | head -1)" key Return
  wait_for 30 "closing of the box" gone '^Informatie$'
  xdotool mousemove --window "$WINDOW" 455 112 click 1
  wait_for 30 "end of the program" ended
  wait "$pid"
  pid=
}

failed=0
check() {
  local what=$1
  shift
  "$@" || { echo "failed: $what"; failed=1; }
}

# The first start: the demonstration project, from the user's copy.
start_program
open_dialog
copy=$home/.local/share/zantor/Demo
check "the demonstration project is copied into the user's data folder" test -f "$copy/DBID.DB"
# The item menu of the project that is selected, on its row below the
# column heads.
dialog=$(visible '^Selecteer Project$' | head -1)
xdotool mousemove --window "$dialog" 60 86 click 3
sleep 0.5
"$picture" "$screenshots/morvane_project_dialog_menu.png"
xdotool key Escape
sleep 0.3
choose_and_start
check "the new project lies beside the user's copy" test -f "$copy"_v5.22/DBID.DB

# An old project whose folder's parent the user cannot write.
printf '[Directories]\r\nDatabaseDir=%s/readonly/Geluid/\r\n' "$work" >"$home/.config/zantor/ZANTOR.INI"
chown "$user:$group" "$home/.config/zantor/ZANTOR.INI"
start_program
open_dialog
choose_and_start
check "the new project lies in the user's home" test -f "$home/Geluid_v5.22/DBID.DB"

check "nothing is written in the installation" test "$installed" = "$(fingerprint "$work/inst")"
check "the read-only project is as it was" \
  test "$readonly_before" = "$(fingerprint "$work/readonly")"
exit "$failed"
