#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sky's benchmark: kt90sky and python3-sgp4 on the same 200 sets, one
# after the other on one core; then 100 of their passes followed three ways
# (bench_tracking; its tables to KT90_TRACKING_OUT, else standard error).
#   bench/sky.sh [BENCH_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:-build/bench}
sets=$(mktemp)
trap 'rm -f "$sets"' EXIT
/usr/bin/python3 bench/make_sets.py "$sets"
taskset -c 0 "$bench/bench_sky" "$sets"
taskset -c 0 "$bench/bench_tracking" "$sets" >"${KT90_TRACKING_OUT:-/dev/stderr}"
taskset -c 0 /usr/bin/python3 bench/sky.py "$sets"
