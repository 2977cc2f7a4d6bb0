#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package the project needs. Safe to run again.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-serialport-dev qt6-httpserver-dev qt6-websockets-dev
  libsimpleini-dev
  libgtest-dev libgmock-dev
  socat xvfb xauth xdotool xclip libxcb1-dev
  desktop-file-utils appstream man-db
  dpkg-dev lintian
  fonts-wine fonts-dejavu-core
  iputils-ping libhamlib-utils iproute2
  python3 python3-hamlib python3-sgp4 systemd
  clang-format openssl
  chromium
  clang-14 libclang-rt-14-dev
)
# Node and npm from Debian, unless another source provides them already.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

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
else
  if [ ${#sudo_cmd[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
    echo "setup: packages missing (${missing[*]}) and no sudo here: run scripts/setup.sh as root once (su -c scripts/setup.sh), or install sudo" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The browser tests' driver (playwright-core, which drives Debian's
# chromium; it downloads no browser), at the version the lock file names.
web=$(dirname "$0")/../tests/web
wanted=$(sed -n 's/.*"playwright-core": "\(.*\)".*/\1/p' "$web/package.json")
have=$(sed -n 's/^  "version": "\(.*\)".*/\1/p' "$web/node_modules/playwright-core/package.json" 2>/dev/null || true)
if [ "$wanted" != "$have" ]; then
  echo "setup: installing the browser tests' driver (npm ci in tests/web)"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
