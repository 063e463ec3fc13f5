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
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/tmp" "$work/make-config" "$work/runtime"
chmod 700 "$work/runtime"
ZT_CONFIG_DIR="$work/make-config" "$make_project" "$work/Old" small "Stoppen" >/dev/null
# The project dialog opens on the remembered project, selected in its parent.
printf '[Directories]\r\nDatabaseDir=%s/Old/\r\n' "$work" >"$work/config/ZANTOR.INI"
fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
before=$(fingerprint "$work/Old")

drive() {
  "$PROGRAM" &
  local pid=$!
  local window dialog
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Project updaten naar V5.22$' | head -1)
  # "Selecteer", then OK in the project dialog (Enter: the list has the focus).
  xdotool mousemove --window "$window" 455 23 click 1
  dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Selecteer Project$' | head -1)
  sleep 0.5
  xdotool windowfocus --sync "$dialog" key Return
  while xdotool search --onlyvisible --name '^Selecteer Project$' >/dev/null 2>&1; do sleep 0.1; done
  # "Start Update"; the run makes its staging folder before it copies.
  xdotool mousemove --window "$window" 367 112 click 1
  local waited=0
  until compgen -G "$WORK/.~update-*" >/dev/null; do
    sleep 0.01
    waited=$((waited + 1))
    if [ "$waited" -gt 3000 ]; then
      echo "the run did not start"
      kill -KILL "$pid"
      return 1
    fi
  done
  kill -TERM "$pid"
  local status=0
  timeout 60 tail --pid="$pid" -f /dev/null || { echo "the program did not end"; kill -KILL "$pid"; return 1; }
  wait "$pid" || status=$?
  echo "exit status $status"
  return "$status"
}
export PROGRAM="$program" WORK="$work" ZT_CONFIG_DIR="$work/config" TMPDIR="$work/tmp" \
  XDG_RUNTIME_DIR="$work/runtime"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$(declare -f drive); drive"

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
