#!/usr/bin/env bash
# Three instances of the program under a real X server, each in its own
# window, driven as a user drives them; all three pick the same old project
# through "Selecteer" and the project dialog, so all three would make the same
# new folder.
# - The first presses "Start Update" and is held (SIGSTOP) while it stages the
#   new project; the second then presses "Start Update" and is refused with a
#   box "Fout" of its own window that names the folder and the first run's
#   process; the second window is closed.
# - The first goes on (SIGCONT) and ends with "Update klaar".
# - The third, whose project was picked while the new folder did not exist
#   yet, then presses "Start Update" and is refused: the folder is not empty.
# Afterwards the new project stands complete (the same files as the program
# without a window makes of the same project), nothing is left beside it and
# the old project is exactly as it was. The refusal is pictured in
# SCREENSHOTS/morvane_two_instances_refused.png.
# What a box says is read from the box log (morvane_box_log, preloaded into
# each instance), its title and owner from the X server.
# Usage: TwoInstancesUnderXvfb.sh PROGRAM BOX_LOG PICTURE HEADLESS MAKE_PROJECT SCREENSHOTS
#   (PICTURE FILE.png: morvane_screen_picture; HEADLESS OLD NEW: the run
#   without a window; exit 77: skipped)
set -euo pipefail

program=$1
box_log=$2
picture=$3
headless=$4
make_project=$5
screenshots=$6
for tool in Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

. "$(dirname "$0")/XSession.sh"
work=$(mktemp -d)
started=()
# Every instance the test started ends with it, held or not, then the X
# server.
finish() {
  [ ${#started[@]} -eq 0 ] || kill -KILL "${started[@]}" 2>/dev/null || true
  stop_x_server
  rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/config" "$work/tmp" "$work/make-config" "$work/runtime" "$screenshots"
chmod 700 "$work/runtime"
export ZT_CONFIG_DIR="$work/config" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime"
ZT_CONFIG_DIR="$work/make-config" "$make_project" "$work/Old" small "Twee vensters" >/dev/null
# The project dialog opens on the remembered project, selected in its parent.
printf '[Directories]\r\nDatabaseDir=%s/Old/\r\n' "$work" >"$work/config/ZANTOR.INI"
fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
before=$(fingerprint "$work/Old")

start_x_server

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
gone() { ! visible "$1" >/dev/null; }
has_box() { [ -n "$(visible "^$1\$")" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }
# The run of process PID owns its staging folder beside the new folder.
staging() {
  [ -L "$ZT_CONFIG_DIR/staging/$1" ] && compgen -G "$work/.~update-$1-*" >/dev/null
}

# Starts the program; sets PID and WINDOW to its process and its new window,
# which it moves to the height TOP so that no window covers another.
open_window() {
  local top=$1 known
  known=$(visible '^Project updaten naar V5.22$' || true)
  LD_PRELOAD=$box_log MORVANE_BOX_LOG=$work/boxes.log "$program" &
  PID=$!
  started+=("$PID")
  WINDOW=
  local deadline=$((SECONDS + 30))
  until [ -n "$WINDOW" ]; do
    ended "$PID" && { echo "failed: process $PID ended before its window showed" >&2; return 1; }
    [ "$SECONDS" -lt "$deadline" ] ||
      { echo "failed: no window of process $PID within 30 s" >&2; return 1; }
    sleep 0.02
    WINDOW=$(visible '^Project updaten naar V5.22$' | grep -vxF -e "${known:-none}" | head -1 || true)
  done
  xdotool windowmove --sync "$WINDOW" 0 "$top"
}

# "Selecteer", then OK in the project dialog (Enter: the list has the focus).
pick_project() {
  xdotool mousemove --window "$1" 455 23 click 1
  wait_for 30 "project dialog" has_box 'Selecteer Project'
  sleep 0.5
  xdotool windowfocus --sync "$(visible '^Selecteer Project$' | head -1)" key Return
  wait_for 30 "closing of the project dialog" gone '^Selecteer Project$'
}

press_start() { xdotool mousemove --window "$1" 367 112 click 1; }

# Whether process PID has made a box.
said() { grep -q "^$1 " "$work/boxes.log" 2>/dev/null; }

# Waits for the box of process PID, which must be titled TITLE, say TEXT and
# belong to the process's WINDOW; pictures the screen as PICTURE_FILE if one
# is given, and closes the box with Enter.
answer_box() {
  local title=$1 window=$2 pid=$3 text=$4 picture_file=${5:-}
  wait_for 60 "box of process $pid" said "$pid"
  local line
  line=$(grep -m1 "^$pid " "$work/boxes.log")
  [[ "$line" == "$pid $title: "*"$text"* ]] ||
    { echo "failed: process $pid was to show \"$title\" saying \"$text\", it showed ${line#* }" >&2
      return 1; }
  wait_for 30 "window \"$title\"" has_box "$title"
  local box owner
  box=$(visible "^$title\$" | head -1)
  owner=$(xprop -id "$box" WM_TRANSIENT_FOR)
  [ "$((${owner##* }))" = "$window" ] ||
    { echo "failed: the box \"$title\" does not belong to window $window: $owner" >&2; return 1; }
  [ -z "$picture_file" ] || "$picture" "$picture_file"
  xdotool windowfocus --sync "$box" key Return
  wait_for 30 "closing of the box \"$title\"" gone "^$title\$"
}

# Closes WINDOW with "Sluiten"; its process PID must end without error.
close_window() {
  xdotool mousemove --window "$1" 455 112 click 1
  wait_for 30 "end of process $2" ended "$2"
  local status=0
  wait "$2" || status=$?
  [ "$status" -eq 0 ] || { echo "failed: process $2 ended with status $status" >&2; return 1; }
}

open_window 0
first=$PID first_window=$WINDOW
pick_project "$first_window"
open_window 230
second=$PID second_window=$WINDOW
pick_project "$second_window"
open_window 460
third=$PID third_window=$WINDOW
pick_project "$third_window"

# The first run is held once its staging folder is made and owned.
press_start "$first_window"
wait_for 30 "staging folder of the first run" staging "$first"
kill -STOP "$first"
if ! staging "$first" || [ -e "$work/Old_v5.22" ]; then
  echo "failed: the first run ended before it was held" >&2
  exit 1
fi

press_start "$second_window"
answer_box Fout "$second_window" "$second" \
  "Old_v5.22/ wordt al door een andere update gemaakt (proces $first)" \
  "$screenshots/morvane_two_instances_refused.png"
close_window "$second_window" "$second"
staging "$first" || { echo "failed: the refused run took the first run's staging" >&2; exit 1; }

kill -CONT "$first"
answer_box Informatie "$first_window" "$first" "Update klaar"

press_start "$third_window"
answer_box Fout "$third_window" "$third" "Nieuw project folder is niet leeg"
close_window "$third_window" "$third"
close_window "$first_window" "$first"

# The same project converted without a window, for its list of files.
mkdir -p "$work/headless-config"
ZT_CONFIG_DIR="$work/headless-config" "$headless" "$work/Old" "$work/Headless" >/dev/null
files() { (cd "$1" && find . -type f -printf '%P %s\n' | sort); }

failed=0
check() {
  local what=$1
  shift
  "$@" || { echo "failed: $what"; failed=1; }
}
check "the new project has the files the run without a window makes" \
  test "$(files "$work/Headless")" = "$(files "$work/Old_v5.22")"
check "no staging folder" \
  test -z "$(compgen -G "$work/.~update-*")$(compgen -G "$work/Old_v5.22/.~update-*")"
check "no run listed as staging: $(ls -A "$work/config/staging")" \
  test -z "$(ls -A "$work/config/staging")"
check "no report beside the new folder" test -z "$(compgen -G "$work/Old_v5.22-*")"
check "the temporary folders are removed: $(ls -A "$work/tmp")" test -z "$(ls -A "$work/tmp")"
check "the old project is as it was" test "$before" = "$(fingerprint "$work/Old")"
exit "$failed"
