#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws docs/pass-north.svg: the north-crossing pass of tests/passes replayed
# through kt90rotd into the simulator (as the test does), the azimuth the
# client asked for and the angle the simulator was sent, with Use overlap on
# and off, over the pass's time.
#   scripts/pass-picture.sh [BIN_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BIN_DIR=${1:-build/bin}
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
wait_for() { for _ in $(seq 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done; return 1; }

"$BIN_DIR/kt90sim" --tcp 127.0.0.1:0 >"$work/sim.log" 2>&1 &
pids+=($!)
wait_for "$work/sim.log" 'listening on'
sim_port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/sim.log" | head -n1)
for overlap in 1 0; do
  printf '[Rotctld]\nPort=0\nUse overlap=%s\n' "$overlap" >"$work/station.ini"
  "$BIN_DIR/kt90rotd" --config "$work/station.ini" --tcp "127.0.0.1:$sim_port" >"$work/rotd.log" 2>&1 &
  rotd=$!
  wait_for "$work/rotd.log" 'configuration read'
  rot_port=$(sed -n 's/.*rotctld: 127.0.0.1:\([0-9]*\),.*/\1/p' "$work/rotd.log" | head -n1)
  from=$(($(wc -l <"$work/sim.log") + 1))
  flag=$([ "$overlap" = 1 ] || echo --as-given)
  # shellcheck disable=SC2086
  /usr/bin/python3 tests/tools/replay_pass.py "$rot_port" tests/passes/north.csv $flag >/dev/null
  tail -n +"$from" "$work/sim.log" | sed -n 's/^<- .*  set position \(-\?[0-9]*\) .*/\1/p' |
    awk '{printf "%.1f\n", $1 / 10 - 360}' >"$work/sent-$overlap"
  kill "$rotd"
  wait "$rotd" 2>/dev/null || true
done

/usr/bin/python3 - tests/passes/north.csv "$work/sent-1" "$work/sent-0" docs/pass-north.svg <<'PY'
import sys
samples = [tuple(map(float, l.split(","))) for l in open(sys.argv[1]) if not l.startswith("#")]
on = [float(l) for l in open(sys.argv[2])]
off = [float(l) for l in open(sys.argv[3])]
W, H, L, R, T, B = 760, 440, 60, 20, 62, 50
t_end = samples[-1][0]
lo, hi = -180, 540
x = lambda t: L + (W - L - R) * t / t_end
y = lambda a: T + (H - T - B) * (hi - a) / (hi - lo)

def path(points, colour, width, dash=""):
    d, last = [], None
    for t, a in points:
        # A jump of more than half a turn is drawn as the move it is.
        d.append(("M" if last is None else "L") + "%.1f,%.1f" % (x(t), y(a)))
        last = a
    return '<path d="%s" fill="none" stroke="%s" stroke-width="%s"%s/>' % (
        " ".join(d), colour, width, ' stroke-dasharray="%s"' % dash if dash else "")

out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" font-size="12">' % (W, H),
       '<rect width="100%" height="100%" fill="white"/>']
for a in range(lo, hi + 1, 90):
    out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>' % (L, y(a), W - R, y(a)))
    out.append('<text x="%d" y="%.1f" text-anchor="end">%d°</text>' % (L - 6, y(a) + 4, a))
for t in range(0, int(t_end) + 1, 120):
    out.append('<text x="%.1f" y="%d" text-anchor="middle">%d</text>' % (x(t), H - B + 16, t // 60))
out.append('<text x="%d" y="%d" text-anchor="middle">minutes into the pass</text>' % ((L + W - R) // 2, H - 12))
out.append('<rect x="%d" y="%.1f" width="%d" height="%.1f" fill="#f4f4f4"/>' % (L, y(540), W - L - R, y(360) - y(540)))
out.append('<rect x="%d" y="%.1f" width="%d" height="%.1f" fill="#f4f4f4"/>' % (L, y(0), W - L - R, y(-180) - y(0)))
out.append(path([(s[0], s[1]) for s in samples], "#999", 6))
out.append(path([(s[0], a) for s, a in zip(samples, off)], "#c0392b", 2, "6,4"))
out.append(path([(s[0], a) for s, a in zip(samples, on)], "#1f5fa8", 2))
legend = [("#999", "the azimuth Gpredict, SatNOGS or rotctl asks for (0 ... 360)"),
          ("#1f5fa8", "the angle sent with Use overlap=1: one sweep across north"),
          ("#c0392b", "the angle sent with Use overlap=0: the long way round")]
for i, (c, text) in enumerate(legend):
    out.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="3"/>' % (L + 10, 14 + 14 * i - 4, L + 40, 14 + 14 * i - 4, c))
    out.append('<text x="%d" y="%d">%s</text>' % (L + 46, 14 + 14 * i, text))
out.append('<text x="%d" y="%.1f" fill="#888">the motor\'s overlap</text>' % (W - R - 130, y(450)))
out.append("</svg>")
open(sys.argv[4], "w").write("\n".join(out) + "\n")
print("wrote", sys.argv[4])
PY
