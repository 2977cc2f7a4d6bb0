#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the project needs. Safe to run again.
#   scripts/setup.sh           what building and running the panel needs
#   scripts/setup.sh --tests   and what the test suite, the package and its
#                              checks need, with the browser tests' driver
#                              (npm ci in tests/web)
#   scripts/setup.sh --list    the packages of both, one a line with its
#                              set ("run" or "tests"), and nothing installed
set -euo pipefail

# To build the panel and the programs and run them (xvfb-run without a
# display); GoogleTest and xcb because the build's configuration asks for
# them.
run_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-serialport-dev qt6-httpserver-dev qt6-websockets-dev
  libgtest-dev libgmock-dev libxcb1-dev liberfa-dev libmosquitto-dev
  xvfb xauth fonts-wine fonts-dejavu-core
)
# For the tests, the package and the checks CI makes.
test_packages=(
  socat xdotool xclip openbox x11-utils
  desktop-file-utils appstream man-db
  dpkg-dev lintian
  iputils-ping libhamlib-utils iproute2
  python3 python3-hamlib python3-sgp4 python3-ephem python3-numpy systemd faketime
  mosquitto python3-paho-mqtt
  clang-format openssl
  chromium nodejs npm
  clang-14 libclang-rt-14-dev
)

tests=false
case "${1:-}" in
"") ;;
--tests) tests=true ;;
--list)
  printf 'run %s\n' "${run_packages[@]}"
  printf 'tests %s\n' "${test_packages[@]}"
  exit 0
  ;;
*)
  echo "usage: scripts/setup.sh [--tests | --list]" >&2
  exit 2
  ;;
esac

packages=("${run_packages[@]}")
if $tests; then
  for p in "${test_packages[@]}"; do
    # Node and npm from Debian, unless another source provides them already.
    case $p in nodejs | npm) command -v "${p%js}" >/dev/null && continue ;; esac
    packages+=("$p")
  done
fi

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
    echo "setup: packages missing (${missing[*]}) and no sudo here: run scripts/setup.sh${1:+ $1} as root once (su -c 'scripts/setup.sh${1:+ $1}'), or install sudo" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

$tests || exit 0
# The browser tests' driver (playwright-core, which drives Debian's
# chromium; it downloads no browser), at the version the lock file names.
web=$(dirname "$0")/../tests/web
wanted=$(sed -n 's/.*"playwright-core": "\(.*\)".*/\1/p' "$web/package.json")
have=$(sed -n 's/^  "version": "\(.*\)".*/\1/p' "$web/node_modules/playwright-core/package.json" 2>/dev/null || true)
if [ "$wanted" != "$have" ]; then
  echo "setup: installing the browser tests' driver (npm ci in tests/web)"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
