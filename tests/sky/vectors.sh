#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Finds the published verification vectors through Debian's python3-sgp4
# and runs the orbit model against them.
#   vectors.sh VECTORS_PROGRAM
set -euo pipefail
dir=$(/usr/bin/python3 -c 'import os, sgp4; print(os.path.dirname(sgp4.__file__))' 2>/dev/null) ||
  { echo "python3-sgp4 is not installed (Debian's, for /usr/bin/python3)" >&2; exit 1; }
exec "$1" "$dir/SGP4-VER.TLE" "$dir/tcppver.out"
