#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The orbit model against an independent one, Debian's python3-sgp4: every
set of the published verification file and of the passes the tests replay,
at random times within ten days of its epoch, within 2e-7 km and km/s on
each component (or the doubles' rounding, for positions of 1e6 km and
more that heavy drag far from the epoch makes); where the oracle reports an
error, so must the model.
Usage: oracle_test.py PROPAGATE_PROGRAM"""
import os
import random
import subprocess
import sys
import tempfile

import sgp4
from sgp4.api import WGS72, Satrec

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "passes"))
from make_passes import TLES  # noqa: E402

random.seed(9001)  # the same times every run
verification = os.path.join(os.path.dirname(sgp4.__file__), "SGP4-VER.TLE")
pairs = []
with open(verification) as f:
    lines = [l.rstrip("\n") for l in f if not l.startswith("#") and l.strip()]
for i in range(0, len(lines) - 1):
    if lines[i].startswith("1 ") and lines[i + 1].startswith("2 "):
        pairs.append((lines[i][:69], lines[i + 1][:69]))
pairs += [(l1, l2) for _, l1, l2 in TLES]

with tempfile.NamedTemporaryFile("w", suffix=".tle", delete=False) as f:
    for l1, l2 in pairs:
        f.write(l1 + "\n" + l2 + "\n")
    path = f.name
asked = []
for l1, l2 in pairs:
    catalog = int(l1[2:7])
    for _ in range(50):
        asked.append((catalog, l1, l2, random.uniform(-14400.0, 14400.0)))
try:
    answer = subprocess.run([sys.argv[1], path], input="".join(
        f"{c} {t:.6f}\n" for c, _, _, t in asked), capture_output=True, text=True,
        check=True).stdout.splitlines()
finally:
    os.unlink(path)

checked = errors = 0
failures = []
for (catalog, l1, l2, t), line in zip(asked, answer):
    sat = Satrec.twoline2rv(l1, l2, WGS72)
    t = float(line.split()[1])  # as the model was asked
    e, r, v = sat.sgp4_tsince(t)
    words = line.split()
    if e != 0 or words[2] == "error":
        if (e != 0) != (words[2] == "error"):
            failures.append(f"{catalog} at {t:.3f} min: oracle error {e}, model: {line}")
        errors += 1
        continue
    got = [float(w) for w in words[2:8]]
    worst = max(abs(a - b) for a, b in zip(got, list(r) + list(v)))
    # Far from its epoch a set of heavy drag (29141, decayed at 440 min)
    # gives the drag polynomial's numbers, 1e10 km out: there the two agree
    # to the doubles' own rounding of such magnitudes, not to 2e-7 km.
    size = max(abs(x) for x in list(r) + list(v))
    checked += 1
    if not worst <= max(2e-7, 1e-13 * size):
        failures.append(f"{catalog} at {t:.3f} min: off by {worst:.3g}")
for f in failures[:20]:
    print("FAIL:", f, file=sys.stderr)
print(f"{checked} states of {len(pairs)} sets within 2e-7 km and km/s of python3-sgp4, "
      f"{errors} errors in both; {len(failures)} wrong")
sys.exit(1 if failures or len(answer) != len(asked) else 0)
