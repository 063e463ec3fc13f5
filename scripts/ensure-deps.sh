#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: ensure-deps.sh [run|test|chroot]
# chroot: for the one-off check of the package in a clean system
# (packaging/ChrootCheck.sh).
set -euo pipefail

packages=(build-essential cmake ninja-build ccache pkg-config
          qt6-base-dev libgl-dev libzip-dev libsqlite3-dev fonts-liberation
          qt6-translations-l10n)
if [ "${1:-run}" = test ]; then
  packages+=(pxlib-dev libgtest-dev libgmock-dev libbenchmark-dev clang-tidy clang-format
            clang libclang-rt-14-dev poppler-utils python3 xvfb xdotool x11-utils
            dpkg-dev file appstream desktop-file-utils lintian
            dosfstools exfatprogs exfat-fuse fusefat)
fi
if [ "${1:-run}" = chroot ]; then
  packages+=(debootstrap)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
