#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks that the installed
# files work on their own, with nothing of the build folder:
# - the files are where the program looks for them, the installation ini
#   names the installed demonstration project, the desktop entry and the
#   metainfo are valid;
# - every installed binary finds all its libraries, ours in the private
#   library folder, and no RUNPATH or resolved library names the build folder;
# - the program's composition, run from beside the installed program (the
#   runner morvane_installed_update), converts the installed demonstration
#   project with the installed libraries only;
# - the installed program starts offscreen, binds its libraries from the
#   installation and ends cleanly when it is asked to quit.
# Usage: InstallTest.sh BUILD_DIR RUNNER PREFIX BINDIR LIBRARY_DIR DATA_DIR DATAROOT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
runner=$2
prefix=$3
bindir=$4
libdir=$5
datadir=$6
dataroot=$7

work=$(mktemp -d "${TMPDIR:-/tmp}/zt_install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

DESTDIR=$work/root cmake --install "$build" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install"
}
top=$work/root$prefix
bin=$top/$bindir
lib=$top/$libdir
data=$top/$datadir

# --- what is installed, and where -------------------------------------------
libraries=(ZTS_DB50.so ZTS_DB51.so ZTS_DBUP50.so ZTS_DEFS50.so ZTS_DEFS51.so)
[ -x "$bin/Morvane" ] || fail "no program in $bindir"
[ "$(cd "$lib" && ls | sort | tr '\n' ' ')" = "${libraries[*]} " ] ||
  fail "the library folder holds $(ls "$lib" | tr '\n' ' '), not the five libraries"
[ -f "$data/Demo50.zip" ] || fail "no Demo50.zip"
[ -n "$(find "$data/Demo" -iname '*.DB' -print -quit)" ] || fail "no demonstration project"
[ -z "$(find "$data/Demo" -iname '*.LCK' -print -quit)" ] || fail "lock files installed"
printf '[Directories]\r\nDatabaseDir=%s\r\n' "$prefix/$datadir/Demo" | cmp -s - "$data/ZT-IMP.INI" ||
  fail "the installation ini does not name $prefix/$datadir/Demo: $(cat -A "$data/ZT-IMP.INI")"
id=org.zantor.morvane
desktop-file-validate "$top/$dataroot/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$top/$dataroot/metainfo/$id.metainfo.xml" >"$work/as.log" || {
  cat "$work/as.log" >&2
  fail "metainfo"
}
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$top/$dataroot/icons/hicolor/${size}x$size/apps/$id.png" ] || fail "no ${size}px icon"
done

# --- the binaries' libraries ---------------------------------------------------
# A search path with an empty entry makes the loader look in the current
# folder: a library lying where the user stands would be bound.
check_search_path() {
  local paths
  paths=$(readelf -d "$1" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]$/\1/p')
  [[ ":$paths:" != *::* ]] || fail "$1 searches the current folder: [$paths]"
}
check_search_path "$build/bin/Morvane"
check_binary() {
  local file=$1
  local resolved
  resolved=$(ldd "$file") || fail "ldd $file"
  ! grep -q "not found" <<<"$resolved" || fail "$file misses libraries: $resolved"
  ! grep -qF "$build" <<<"$resolved" || fail "$file resolves into the build folder: $resolved"
  ! readelf -d "$file" | grep -E 'RPATH|RUNPATH' | grep -qF "$build" ||
    fail "$file has a search path into the build folder"
  check_search_path "$file"
  while read -r name path; do
    [ "$(dirname "$(realpath "$path")")" = "$lib" ] || fail "$file binds $name from $path"
  done < <(awk '$1 ~ /^ZTS_/ { print $1, $3 }' <<<"$resolved")
}
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] && check_binary "$file"
done < <(find "$work/root" -type f -print0)

# --- the conversion by the installed libraries ----------------------------------
# The libraries a process bound, from the loader's log: "PATH" a line.
bound_libraries() {
  sed -n 's/.*calling init: \(.*ZTS_[A-Z0-9]*\.so\)$/\1/p' "$1".* | sort -u
}
check_bound() {
  local log=$1 what=$2
  bound_libraries "$log" | grep -q '/ZTS_DB50\.so$' || fail "$what did not bind ZTS_DB50"
  while read -r path; do
    [ "$(dirname "$(realpath "$path")")" = "$lib" ] || fail "$what bound $path"
  done < <(bound_libraries "$log")
}
export QT_QPA_PLATFORM=offscreen ZT_CONFIG_DIR=$work/config TMPDIR=$work/tmp
mkdir -p "$ZT_CONFIG_DIR" "$TMPDIR"
cp "$runner" "$bin/"
check_binary "$bin/$(basename "$runner")"
cd "$work"
if ! LD_DEBUG=files LD_DEBUG_OUTPUT=$work/run.ld "$bin/$(basename "$runner")" "$data/Demo" \
  "$work/New" >"$work/models.txt" 2>"$work/run.log"; then
  cat "$work/run.log" >&2
  fail "the update of the installed demonstration project"
fi
check_bound "$work/run.ld" "the update"
# The update opens no archive and runs no query: the zip and SQL libraries,
# loaded when first needed, are not loaded at all.
loaded=$(sed -n 's/.*calling init: \(.*lib\(zip\|sqlite3\)\.so.*\)$/\1/p' "$work/run.ld".* | sort -u)
[ -z "$loaded" ] || fail "the update loaded $loaded"
awk '$1 > 0 { found = 1 } END { exit !found }' "$work/models.txt" ||
  fail "no model with items in the new project: $(cat "$work/models.txt")"

# --- the installed program ---------------------------------------------------------
LD_DEBUG=files LD_DEBUG_OUTPUT=$work/program.ld "$bin/Morvane" >"$work/program.log" 2>&1 &
program=$!
for _ in $(seq 600); do
  bound_libraries "$work/program.ld" 2>/dev/null | grep -q '/ZTS_DB50\.so$' && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
# Bound: its window is up, or comes up at once, and takes a quit request.
sleep 2
kill -TERM "$program" 2>/dev/null || true
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || {
  cat "$work/program.log" >&2
  fail "the installed program ended with $status"
}
check_bound "$work/program.ld" "the program"
echo "installed into $prefix and run: $(wc -l <"$work/models.txt") entries converted"
