#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A browser at an address beyond loopback and outside [Web] Allow, in a
# network namespace of the test's own (an address of the documentation
# range on its loopback device): refused, while one inside Allow and one on
# loopback are served. Skipped, with the reason, where no user and network
# namespace can be made.
# Usage: outside_allow.sh BIN_DIR
set -euo pipefail
BIN_DIR=$1
if [ "${2:-}" != inside ]; then
  unshare -rn true 2>/dev/null || { echo "no user and network namespaces here: skipped"; exit 77; }
  exec unshare -rn "$0" "$BIN_DIR" inside
fi
ip link set lo up
ip addr add 192.0.2.1/32 dev lo
exec python3 "$(dirname "$0")/outside_allow_test.py" "$BIN_DIR"
