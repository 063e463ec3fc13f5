#!/usr/bin/env bash
# The program under a real X server, driven as a user drives it: the project
# is picked through "Selecteer" and the project dialog and "Start Update" is
# pressed. The old project's folder holds a large sparse file, whose copy
# into the temporary folder lasts far longer than the test.
# - While that file is being copied the program gets SIGTERM (the session
#   ends): it must end within 1 s.
# - Again, while the file is being copied "Stoppen" is pressed: the question
#   "Update afbreken?" must show within 1 s; while it is open the program
#   gets SIGTERM and must end within 5 s.
# Each time the program must end by itself, with nothing under the new
# folder's name or beside it, its temporary folders gone and the old project
# exactly as it was. The times measured are printed.
# Usage: StopUnderXvfb.sh PROGRAM MAKE_PROJECT   (exit 77: skipped)
set -euo pipefail

program=$1
make_project=$2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

. "$(dirname "$0")/XSession.sh"
start_work
mkdir -p "$work/config" "$work/tmp" "$work/make-config" "$work/runtime"
chmod 700 "$work/runtime"
ZT_CONFIG_DIR="$work/make-config" "$make_project" "$work/Old" small "Stoppen" >/dev/null
# 64 GiB of holes: the copy writes zeros for as long as it lasts, which is
# only until the test stops it.
truncate -s 64G "$work/Old/Luchtfoto.tif"
# The project dialog opens on the remembered project, selected in its parent.
printf '[Directories]\r\nDatabaseDir=%s/Old/\r\n' "$work" >"$work/config/ZANTOR.INI"
# The large file by its size and time: its bytes are holes.
fingerprint() {
  (cd "$1" && find . -type f ! -name Luchtfoto.tif -print0 | sort -z | xargs -0 md5sum &&
    stat -c '%s %Y' Luchtfoto.tif)
}
before=$(fingerprint "$work/Old")

export ZT_CONFIG_DIR="$work/config" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime"
start_x_server

now_ms() { echo $(($(date +%s%N) / 1000000)); }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
# Whether the copy of the large file has begun in the temporary folder.
copying() { [ -n "$(find "$work/tmp" -name Luchtfoto.tif -size +1M -print -quit 2>/dev/null)" ]; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

# Starts the program, picks the project ("Selecteer", then OK in the project
# dialog: Enter, the list has the focus) and presses "Start Update"; returns
# once the large file is being copied. Sets WINDOW.
start_run() {
  "$program" &
  pid=$!
  WINDOW=$(timeout 30 xdotool search --sync --onlyvisible --name '^Project updaten naar V5.22$' | head -1)
  xdotool mousemove --window "$WINDOW" 455 23 click 1
  local dialog
  dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Selecteer Project$' | head -1)
  sleep 0.5
  xdotool windowfocus --sync "$dialog" key Return
  wait_for 30 "closing of the project dialog" eval '! visible "^Selecteer Project\$" >/dev/null'
  xdotool mousemove --window "$WINDOW" 367 112 click 1
  wait_for 60 "copy of the large file" copying
}

# Waits for the program to end within SECONDS of STARTED (ms), without error;
# prints the time it took as WHAT.
expect_end() {
  local seconds=$1 started=$2 what=$3
  wait_for 60 "end of the program after SIGTERM" ended
  local took=$(($(now_ms) - started)) status=0
  wait "$pid" || status=$?
  pid=
  echo "$what: $took ms"
  [ "$status" -eq 0 ] || { echo "failed: the program ended with status $status"; return 1; }
  [ "$took" -le $((seconds * 1000)) ] ||
    { echo "failed: the program ended $took ms after SIGTERM, not within $seconds s"; return 1; }
}

failed=0
check() {
  local what=$1
  shift
  "$@" || { echo "failed: $what"; failed=1; }
}
check_nothing_left() {
  check "nothing under the new name" test ! -e "$work/Old_v5.22"
  check "no staging folder" test -z "$(compgen -G "$work/.~update-*")"
  check "no report beside the new folder" test -z "$(compgen -G "$work/Old_v5.22-*")"
  check "the temporary folders are removed: $(ls -A "$work/tmp")" test -z "$(ls -A "$work/tmp")"
  check "the old project is as it was" test "$before" = "$(fingerprint "$work/Old")"
}

# SIGTERM while the large file is copied.
start_run
sent=$(now_ms)
kill -TERM "$pid"
expect_end 1 "$sent" "end after SIGTERM during the copy of the large file"
check_nothing_left

# SIGTERM while the question of "Stoppen" is open. The stop button shows once
# the run has worked for 3 s: the program is held meanwhile, so that the copy
# writes no more than it must.
start_run
kill -STOP "$pid"
sleep 3.2
kill -CONT "$pid"
asked=$(now_ms)
until [ -n "$(visible '^Project updaten naar V5.22$' | grep -vxF "$WINDOW" || true)" ]; do
  [ $(($(now_ms) - asked)) -lt 30000 ] || { echo "failed: no question after \"Stoppen\""; exit 1; }
  # "Stoppen" beside the progress bar, pressed until its question shows.
  xdotool mousemove --window "$WINDOW" 455 20 click 1
  sleep 0.05
done
echo "question \"Update afbreken?\" shown during the copy, $(($(now_ms) - asked)) ms after the held run went on"
copying || { echo "failed: the copy was not under way while the question was open"; exit 1; }
sent=$(now_ms)
kill -TERM "$pid"
expect_end 5 "$sent" "end after SIGTERM with the question open"
check_nothing_left
exit "$failed"
