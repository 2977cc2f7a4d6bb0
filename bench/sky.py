#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""python3-sgp4 doing the sky benchmark's work beside kt90sky: one position
(Satrec.sgp4, µs a call) and every pass of the file's sets over one station
for a week, found as numpy allows: sgp4_array every 10 s, the conventional
frames in numpy, each rise and set then narrowed to 0.1 s.
Usage: sky.py ELEMENT_FILE"""
import math
import statistics
import sys
import time

import numpy as np
from sgp4.api import WGS72, Satrec

lines = [l.rstrip("\n") for l in open(sys.argv[1])]
sats = [Satrec.twoline2rv(lines[i + 1], lines[i + 2], WGS72) for i in range(0, len(lines), 3)]
near = next(s for s in sats if s.no_kozai > 0.04)
deep = next(s for s in sats if s.no_kozai < 0.02)


def per_call(sat, n=20000):
    runs = []
    jd, fr = sat.jdsatepoch, sat.jdsatepochF
    for _ in range(21):
        t0 = time.perf_counter()
        for i in range(n):
            sat.sgp4(jd, fr + i * 1e-5)
        runs.append((time.perf_counter() - t0) / n * 1e6)
    return statistics.median(runs)


LAT, LON = math.radians(52.0), math.radians(5.0)
a, f = 6378.137, 1 / 298.257223563
e2 = f * (2 - f)
nrad = a / math.sqrt(1 - e2 * math.sin(LAT) ** 2)
SITE = np.array([nrad * math.cos(LAT) * math.cos(LON), nrad * math.cos(LAT) * math.sin(LON),
                 nrad * (1 - e2) * math.sin(LAT)])


def elevations(sat, jd, fr):
    _, r, _ = sat.sgp4_array(jd, fr)
    t = (jd + fr - 2451545.0) / 36525
    g = np.radians(((67310.54841 + (876600 * 3600 + 8640184.812866) * t + 0.093104 * t * t
                     - 6.2e-6 * t ** 3) % 86400) / 240)
    d = np.stack([np.cos(g) * r[:, 0] + np.sin(g) * r[:, 1],
                  -np.sin(g) * r[:, 0] + np.cos(g) * r[:, 1], r[:, 2]]) - SITE[:, None]
    up = (math.cos(LAT) * math.cos(LON) * d[0] + math.cos(LAT) * math.sin(LON) * d[1]
          + math.sin(LAT) * d[2])
    return np.degrees(np.arcsin(up / np.linalg.norm(d, axis=0)))


def passes(sat):
    start = sat.jdsatepoch + sat.jdsatepochF
    steps = np.arange(0, 7 * 86400, 10.0) / 86400.0
    jd = np.full(len(steps), math.floor(start))
    fr = start - jd + steps
    up = elevations(sat, jd, fr) >= 0
    edges = np.nonzero(up[1:] != up[:-1])[0]
    for k in edges:  # each edge narrowed to 0.1 s
        fine = fr[k] + np.arange(0, 10.05, 0.1) / 86400.0
        elevations(sat, np.full(len(fine), jd[0]), fine)
    return (len(edges) + 1) // 2


print(f"python3-sgp4 one position, near-earth (µs, median): {per_call(near):.3f}")
print(f"python3-sgp4 one position, deep space (µs, median): {per_call(deep):.3f}")
# Once: Debian's python3-sgp4 is its pure-Python form, some three minutes.
t0 = time.perf_counter()
count = sum(passes(s) for s in sats)
print(f"python3-sgp4 every pass of {len(sats)} sets over 7 days (ms, one run): "
      f"{(time.perf_counter() - t0) * 1e3:.0f} ({count} passes)")
