#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Recorded passes replayed through kt90rotd into the simulator by Hamlib's
# Python bindings, as a station's client sends them: a north crossing from a
# 0 ... 360 client, a south crossing from a -180 ... 180 client, and a pass
# nearly overhead. Every set position the simulator receives lies within the
# azimuth motor's limits and no further from the one before than the pass's
# own step (no turn the long way round), and every reading lies within the
# client's turn (replay_pass.py). With Use overlap=0 the north crossing does
# turn the long way: the test sees the fault it guards against.
# Usage: overlap_passes.sh BIN_DIR
BIN_DIR=$1
here=$(dirname "$0")
. "$here/../support/shell.sh"
/usr/bin/python3 -c 'import Hamlib' || { echo "python3-hamlib is not installed" >&2; exit 1; }
passes=$here/../passes

"$BIN_DIR/kt90sim" --tcp 127.0.0.1:0 >"$work/sim.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q 'listening on' "$work/sim.log"
sim_port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/sim.log" | head -n1)

station() { # Use overlap
  printf '[Rotctld]\nPort=0\nUse overlap=%s\n' "$1" >"$work/station.ini"
  # A log of its own: the one before may still be read before the new
  # program's shell has emptied it.
  log=$work/rotd-overlap-$1.log
  "$BIN_DIR/kt90rotd" --config "$work/station.ini" --tcp "127.0.0.1:$sim_port" >"$log" 2>&1 &
  rotd=$!
  pids+=($rotd)
  wait_for 10 grep -q 'configuration read' "$log"
  rot_port=$(sed -n 's/.*rotctld: 127.0.0.1:\([0-9]*\),.*/\1/p' "$log" | head -n1)
  [ -n "$rot_port" ] || { echo "no rotctld port in the log:" >&2; cat "$log" >&2; exit 1; }
}
# The azimuths of the set positions the simulator received from line $1 on.
sent_azimuths() {
  tail -n +"$1" "$work/sim.log" | sed -n 's/^<- .*  set position \(-\?[0-9]*\) \(-\?[0-9]*\).*/\1/p' |
    awk '{printf "%.1f\n", $1 / 10 - 360}'
}
# Checks the simulator's set positions against the pass's own steps.
judge() { # pass.csv sim-log-line
  /usr/bin/python3 - "$1" <(sent_azimuths "$2") <<'PY'
import sys
samples = [tuple(map(float, l.split(","))) for l in open(sys.argv[1]) if not l.startswith("#")]
sent = [float(l) for l in open(sys.argv[2])]
if len(sent) != len(samples):
    sys.exit("%d set positions for %d samples" % (len(sent), len(samples)))
worst = None
for i in range(1, len(sent)):
    own = abs((samples[i][1] - samples[i - 1][1] + 540) % 360 - 180)
    step = abs(sent[i] - sent[i - 1])
    if not -180 <= sent[i] <= 540:
        sys.exit("t=%d: %.1f outside -180 ... 540" % (samples[i][0], sent[i]))
    if step > own + 0.11:
        sys.exit("t=%d: a step of %.1f (from %.1f to %.1f) where the pass steps %.2f"
                 % (samples[i][0], step, sent[i - 1], sent[i], own))
print("%s: %d set positions, each within the pass's own step" % (sys.argv[1], len(sent)))
PY
}

station 1
for case in "north.csv" "south.csv --negative" "overhead.csv"; do
  read -r file flag <<<"$case"
  from=$(($(wc -l <"$work/sim.log") + 1))
  # shellcheck disable=SC2086
  /usr/bin/python3 "$here/replay_pass.py" "$rot_port" "$passes/$file" $flag
  judge "$passes/$file" "$from"
done
kill "$rotd"
wait "$rotd" 2>/dev/null || true

# The same north crossing sent as given: the long way round, which the
# check above must catch.
station 0
from=$(($(wc -l <"$work/sim.log") + 1))
/usr/bin/python3 "$here/replay_pass.py" "$rot_port" "$passes/north.csv" --as-given >/dev/null
if judge "$passes/north.csv" "$from" 2>"$work/judge.err"; then
  echo "without overlap the north crossing went unseen" >&2
  exit 1
fi
echo "without overlap: $(cat "$work/judge.err")"
