#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package the project needs. Safe to run again.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-serialport-dev
  libsimpleini-dev
  libgtest-dev libgmock-dev
  socat xvfb xauth xdotool xclip libxcb1-dev
  desktop-file-utils appstream man-db
  dpkg-dev lintian
  fonts-wine fonts-dejavu-core
  iputils-ping libhamlib-utils iproute2
  python3 python3-hamlib python3-sgp4 systemd
  clang-format
  clang-14 libclang-rt-14-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

if [ ${#sudo_cmd[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
  echo "setup: packages missing (${missing[*]}) and no sudo here: run scripts/setup.sh as root once (su -c scripts/setup.sh), or install sudo" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
