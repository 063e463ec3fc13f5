#!/usr/bin/env bash
# The program under a real X server, driven as a user drives it: the project
# is picked through "Selecteer" and the project dialog, "Start Update" is
# pressed, and while the run works the program gets SIGTERM (the session
# ends). The program must end by itself, with nothing under the new folder's
# name or beside it, its temporary folders gone and the old project exactly
# as it was.
# Usage: StopUnderXvfb.sh PROGRAM MAKE_PROJECT   (exit 77: skipped)
set -euo pipefail

program=$1
make_project=$2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

. "$(dirname "$0")/XSession.sh"
work=$(mktemp -d)
pid=
finish() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  stop_x_server
  rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/config" "$work/tmp" "$work/make-config" "$work/runtime"
chmod 700 "$work/runtime"
ZT_CONFIG_DIR="$work/make-config" "$make_project" "$work/Old" small "Stoppen" >/dev/null
# The project dialog opens on the remembered project, selected in its parent.
printf '[Directories]\r\nDatabaseDir=%s/Old/\r\n' "$work" >"$work/config/ZANTOR.INI"
fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
before=$(fingerprint "$work/Old")

export ZT_CONFIG_DIR="$work/config" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime"
start_x_server

"$program" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Project updaten naar V5.22$' | head -1)
# "Selecteer", then OK in the project dialog (Enter: the list has the focus).
xdotool mousemove --window "$window" 455 23 click 1
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Selecteer Project$' | head -1)
sleep 0.5
xdotool windowfocus --sync "$dialog" key Return
wait_for 30 "closing of the project dialog" \
  eval '! xdotool search --onlyvisible --name "^Selecteer Project\$" >/dev/null 2>&1'
# "Start Update"; the run makes its staging folder before it copies.
xdotool mousemove --window "$window" 367 112 click 1
wait_for 60 "staging folder: the run did not start" compgen -G "$work/.~update-*"
kill -TERM "$pid"
wait_for 60 "end of the program after SIGTERM" eval '! kill -0 "$pid" 2>/dev/null'
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "failed: the program ended with status $status"; exit 1; }

failed=0
check() {
  local what=$1
  shift
  "$@" || { echo "failed: $what"; failed=1; }
}
check "nothing under the new name" test ! -e "$work/Old_v5.22"
check "no staging folder" test -z "$(compgen -G "$work/.~update-*")"
check "no report beside the new folder" test -z "$(compgen -G "$work/Old_v5.22-*")"
check "the temporary folders are removed: $(ls -A "$work/tmp")" test -z "$(ls -A "$work/tmp")"
check "the old project is as it was" test "$before" = "$(fingerprint "$work/Old")"
exit "$failed"
