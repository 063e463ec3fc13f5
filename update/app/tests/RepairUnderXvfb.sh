#!/usr/bin/env bash
# The program under a real X server converts a damaged project: a table of
# the old project lost all but its first data block. The run repairs its
# temporary copy (through the 5.0 library's repair form, where the test
# presses Start and then Close) and ends with one box "Waarschuwing" in place of "Update
# klaar", which counts the records the repair could not save, as many as the
# report in the new project lists; the report names the old project, not the
# temporary copy. The box is pictured in
# SCREENSHOTS/morvane_repair_warning.png. The old project is not changed.
# Usage: RepairUnderXvfb.sh PROGRAM BOX_LOG PICTURE MAKE_PROJECT SCREENSHOTS   (exit 77: skipped)
set -euo pipefail

program=$1
box_log=$2
picture=$3
make_project=$4
screenshots=$5
for tool in Xvfb xdotool od; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

. "$(dirname "$0")/XSession.sh"
start_work
mkdir -p "$work/config" "$work/tmp" "$work/make-config" "$work/runtime" "$screenshots"
chmod 700 "$work/runtime"
ZT_CONFIG_DIR="$work/make-config" "$make_project" "$work/Old" small "Beschadigd" >/dev/null
# The project's element table loses all but its first block: its header says
# how long the header is (bytes 2-3) and how large a block (byte 5, in KiB).
table=$(find "$work/Old" -maxdepth 1 -iname 'ELEMENT.DB' | head -1)
header=$(od -An -tu2 -j2 -N2 "$table" | tr -d ' ')
block=$(($(od -An -tu1 -j5 -N1 "$table" | tr -d ' ') * 1024))
[ "$(stat -c %s "$table")" -gt $((header + block)) ] ||
  { echo "failed: $table has no second block to lose"; exit 1; }
truncate -s $((header + block)) "$table"
printf '[Directories]\r\nDatabaseDir=%s/Old/\r\n' "$work" >"$work/config/ZANTOR.INI"
fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
before=$(fingerprint "$work/Old")

export ZT_CONFIG_DIR="$work/config" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime"
start_x_server
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
said() { grep -q "^$pid " "$work/boxes.log" 2>/dev/null; }

LD_PRELOAD=$box_log MORVANE_BOX_LOG=$work/boxes.log "$program" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Project updaten naar V5.22$' | head -1)
# "Selecteer", OK in the project dialog (Enter: the list has the focus),
# "Start Update".
xdotool mousemove --window "$window" 455 23 click 1
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Selecteer Project$' | head -1)
sleep 0.5
xdotool windowfocus --sync "$dialog" key Return
wait_for 30 "closing of the project dialog" eval '! visible "^Selecteer Project\$" >/dev/null'
xdotool mousemove --window "$window" 367 112 click 1
# The 5.0 library's repair form: Start, and once the repair has written its
# report in the temporary copy, Close (which then has the focus).
wait_for 60 "repair form" eval '[ -n "$(visible "^Verify and repair project\$")" ]'
sleep 0.5
xdotool windowfocus --sync "$(visible '^Verify and repair project$' | head -1)" key Return
wait_for 120 "repair report" eval '[ -n "$(find "$work/tmp" -iname pdrepair.log -size +0 -print -quit)" ]'
sleep 1
xdotool windowfocus --sync "$(visible '^Verify and repair project$' | head -1)" key Return
wait_for 120 "box at the end of the run" said
wait_for 30 "window \"Waarschuwing\"" eval '[ -n "$(visible "^Waarschuwing\$")" ]'
sleep 0.3
"$picture" "$screenshots/morvane_repair_warning.png"
xdotool windowfocus --sync "$(visible '^Waarschuwing$' | head -1)" key Return
wait_for 30 "closing of the box" eval '! visible "^Waarschuwing\$" >/dev/null'
xdotool mousemove --window "$window" 455 112 click 1
wait_for 30 "end of the program" eval '! kill -0 "$pid" 2>/dev/null'
wait "$pid"
pid=

failed=0
check() {
  local what=$1
  shift
  "$@" || { echo "failed: $what"; failed=1; }
}
boxes=$(grep "^[0-9]* " "$work/boxes.log" | cut -d' ' -f2-)
echo "the run's boxes: $boxes"
report=$work/Old_v5.22/PDREPAIR.LOG
check "a report in the new project" test -f "$report"
# The report's table of losses: "NOT-SAVED INCOMPLETE TABLE" rows after its head.
lost=$(awk '/^Niet gered  Onvolledig  Tabel/ { rows = 1; next }
            rows && $1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ { n += $1; next } { rows = 0 }
            END { print n + 0 }' "$report" | tr -d '\r')
check "the report lists lost records" test "$lost" -gt 0
check "one box, the warning with the count of lost records" test "$(wc -l <"$work/boxes.log")" -eq 1
[[ "$boxes" == "Waarschuwing: Update klaar, maar het oude project was beschadigd"*": $lost records niet gered,"* ]] ||
  { echo "failed: the warning does not say that $lost records were not saved"; failed=1; }
check "the report names the old project, not the temporary copy" \
  eval '! grep -qF "$work/tmp" "$report"'
check "the old project is as it was" test "$before" = "$(fingerprint "$work/Old")"
exit "$failed"
