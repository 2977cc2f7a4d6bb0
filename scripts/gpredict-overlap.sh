#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What Gpredict makes of the readout with the antenna in the motor's overlap:
# the simulator's azimuth motor starts at 540 (180 plus a turn) and 45, and
# Gpredict's rotator control (its dials at 180 and 45, as a fresh
# configuration has them) is engaged on kt90rotd, once with Use overlap=1
# (p reads 180) and once with 0 (p reads 540). Says for each whether Gpredict
# sent a set position in the 10 s after engaging, and what its window read
# (docs/gpredict-overlap-N.png). Needs gpredict, xdotool and ImageMagick.
#   scripts/gpredict-overlap.sh [BIN_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BIN_DIR=${1:-build/bin}
. scripts/gpredict-common.sh
for overlap in 0 1; do
  # A display of its own: a second Gpredict on the same one drew nothing.
  start_display 1400x800
  xvfb=$xvfb_pid
  simport=$((20000 + RANDOM % 20000))
  rotport=$((40000 + RANDOM % 10000))
  "$BIN_DIR/kt90sim" --tcp "127.0.0.1:$simport" --speed 30 --m1 540 --m2 45 >"$work/sim.log" 2>&1 &
  sim=$!
  pids+=("$sim")
  printf '[Rotctld]\nPort=%s\nUse overlap=%s\n' "$rotport" "$overlap" >"$work/station.ini"
  "$BIN_DIR/kt90rotd" --config "$work/station.ini" --tcp "127.0.0.1:$simport" >"$work/rotd.log" 2>&1 &
  rotd=$!
  pids+=("$rotd")
  for _ in $(seq 100); do grep -q 'configuration read' "$work/rotd.log" && break; sleep 0.1; done

  gpredict_rotator_control "$work" "$rotport" 0 0
  gp=$gpredict_pid
  pids+=("$gp")
  before=$(grep -c 'set position' "$work/sim.log" || true)
  gpredict_engage
  sleep 10
  after=$(grep -c 'set position' "$work/sim.log" || true)
  import -window "$rot_window" "docs/gpredict-overlap-$overlap.png"
  echo "Use overlap=$overlap: $((after - before)) set positions from Gpredict in 10 s: $(grep 'set position' "$work/sim.log" | tail -n 3 | tr '\n' ';')"
  kill "$gp" "$rotd" "$sim" "$xvfb" 2>/dev/null || true
  wait "$gp" "$rotd" "$sim" "$xvfb" 2>/dev/null || true
done
