#!/usr/bin/env bash
# Makes the Debian package of the build (cpack) and checks it: its
# dependencies are computed from the binaries (the Qt libraries the program
# and its libraries link) and name the zip and SQLite libraries they load
# when first needed and Qt's translations, none of its files or
# search paths names the build folder, and lintian finds no error in it.
# Lintian's warnings are printed and allowed.
# Usage: PackageTest.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zt_package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack"
}
deb=$(find "$work" -maxdepth 1 -name '*.deb')
[ -n "$deb" ] || fail "no package made"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libzip4 libsqlite3-0 libc6 qt6-translations-l10n; do
  grep -q "$needed" <<<"$depends" || fail "the package does not depend on $needed: $depends"
done
# The local SQL binds virtual-table calls that SQLite 3.38 brought.
grep -qF "libsqlite3-0 (>= 3.38)" <<<"$depends" ||
  fail "the package does not ask for SQLite 3.38 or later: $depends"
dpkg-deb -x "$deb" "$work/files"
! grep -rlF "$build" "$work/files" || fail "packaged files name the build folder"

lintian --allow-root --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
! grep -q '^E:' "$work/lintian.log" || fail "lintian reports errors"
echo "$(basename "$deb"): Depends: $depends"
