#!/usr/bin/env bash
# A one-off check of the Debian package, not run by the test command (it
# downloads a whole base system): the package installs into a clean Debian of
# the release this machine runs (a debootstrap chroot), apt resolving its
# dependencies from the computed Depends alone; there the installed program
# starts offscreen and ends when asked to quit, and the runner of the install
# test (copied beside the installed program) converts the installed
# demonstration project. Run as root.
# Usage: ChrootCheck.sh PACKAGE.deb RUNNER [CHROOT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "$1")
runner=$(realpath "$2")
system=${3:-$root/build/chroot}

"$root/scripts/ensure-deps.sh" chroot
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ ! -x "$system/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase "$suite" "$system" http://deb.debian.org/debian
fi
mount -t proc proc "$system/proc"
trap 'umount "$system/proc"' EXIT
cp "$deb" "$system/tmp/package.deb"

in_system() { chroot "$system" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
in_system apt-get update -qq
in_system env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  /tmp/package.deb
in_system dpkg -L zantor-update
in_system ldd /usr/bin/Morvane
in_system sh -c '! ldd /usr/bin/Morvane /usr/lib/zantor/*.so | grep "not found"'

cp "$runner" "$system/usr/bin/morvane_installed_update"
in_system sh -c '
  set -e
  export QT_QPA_PLATFORM=offscreen ZT_CONFIG_DIR=/tmp/config
  mkdir -p "$ZT_CONFIG_DIR"
  rm -rf /tmp/New
  morvane_installed_update /usr/share/zantor/Demo /tmp/New
  ls /tmp/New
  Morvane & program=$!
  sleep 5
  kill -TERM $program
  wait $program
  echo "the program ended with $?"
'
rm "$system/usr/bin/morvane_installed_update"
