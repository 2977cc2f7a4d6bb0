#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Satellite passes over a fixed station, from a few fixed TLEs, with
Debian's python3-sgp4: the azimuth and elevation a tracker would send, one
sample a second.

  make_passes.py tests                 the three passes the tests replay
                                       (north.csv, south.csv, overhead.csv)
  make_passes.py bench COUNT FILE      COUNT passes of every direction and
                                       height (max elevation 5 to 89 deg),
                                       as JSON, for bench/passes.py

A pass is the time its elevation is above 0; its samples are "t,az,el" with
t in seconds from its start and az in 0 ... 360.
"""
import json
import math
import os
import sys

from sgp4.api import Satrec, jday

# Made-up satellites of the usual kinds of orbit (the numbers are ours),
# their epoch 2026-12-13 12:00 UTC.
TLES = [
    ("KT-A", "1 90001U 26001A   26347.50000000 +.00001000 +00000-0 +10000-3 0  9991",
             "2 90001  51.6400 120.0000 0006000  80.0000 280.0000 15.50000000 10007"),
    ("KT-B", "1 90002U 26002A   26347.50000000 +.00001000 +00000-0 +10000-3 0  9993",
             "2 90002  98.7000 300.0000 0014000  90.0000 270.0000 14.12000000 20003"),
    ("KT-C", "1 90003U 26003A   26347.50000000 +.00001000 +00000-0 +10000-3 0  9995",
             "2 90003  65.0000  30.0000 0002000   0.0000   0.0000 14.90000000 30007"),
    ("KT-D", "1 90004U 26004A   26347.50000000 +.00001000 +00000-0 +10000-3 0  9997",
             "2 90004  82.5000 200.0000 0030000  45.0000 315.0000 13.74000000 40002"),
    ("KT-E", "1 90005U 26005A   26347.50000000 +.00001000 +00000-0 +10000-3 0  9999",
             "2 90005  97.4000  60.0000 0001000 120.0000 240.0000 15.20000000 50005"),
]
# The station: 52.0 N, 5.0 E, at sea level.
LAT, LON, HEIGHT_KM = math.radians(52.0), math.radians(5.0), 0.0
START = jday(2026, 12, 13, 12, 0, 0)
DAYS = 4


def station_ecef():
    a, f = 6378.137, 1 / 298.257223563
    e2 = f * (2 - f)
    n = a / math.sqrt(1 - e2 * math.sin(LAT) ** 2)
    return ((n + HEIGHT_KM) * math.cos(LAT) * math.cos(LON),
            (n + HEIGHT_KM) * math.cos(LAT) * math.sin(LON),
            (n * (1 - e2) + HEIGHT_KM) * math.sin(LAT))


STATION = station_ecef()


def gmst(jd):
    t = (jd - 2451545.0) / 36525
    seconds = 67310.54841 + (876600 * 3600 + 8640184.812866) * t + 0.093104 * t * t - 6.2e-6 * t ** 3
    return math.radians((seconds % 86400) / 240)


def look(sat, jd, fr):
    """Azimuth (0 ... 360) and elevation in degrees, or None."""
    error, r, _ = sat.sgp4(jd, fr)
    if error:
        return None
    g = gmst(jd + fr)
    x = math.cos(g) * r[0] + math.sin(g) * r[1] - STATION[0]
    y = -math.sin(g) * r[0] + math.cos(g) * r[1] - STATION[1]
    z = r[2] - STATION[2]
    east = -math.sin(LON) * x + math.cos(LON) * y
    north = (-math.sin(LAT) * math.cos(LON) * x - math.sin(LAT) * math.sin(LON) * y
             + math.cos(LAT) * z)
    up = math.cos(LAT) * math.cos(LON) * x + math.cos(LAT) * math.sin(LON) * y + math.sin(LAT) * z
    az = math.degrees(math.atan2(east, north)) % 360
    el = math.degrees(math.asin(up / math.sqrt(east * east + north * north + up * up)))
    return az, el


def passes():
    """Every pass of every satellite within the days, in time order."""
    found = []
    for name, l1, l2 in TLES:
        sat = Satrec.twoline2rv(l1, l2)
        jd, fr = START
        step = 10 / 86400
        t, end, above = 0.0, DAYS, None
        while t < end:
            seen = look(sat, jd, fr + t)
            up = seen is not None and seen[1] > 0
            if up and above is None:
                above = t - step  # back to the step before: the 1 s scan finds the rise
            elif not up and above is not None:
                samples = []
                s = above
                while s <= t + 1 / 86400:
                    seen = look(sat, jd, fr + s)
                    if seen and seen[1] > 0:
                        samples.append((round((s - above) * 86400 - (samples[0][3] if samples else 0)),
                                        round(seen[0], 2), round(seen[1], 2), (s - above) * 86400))
                    s += 1 / 86400
                if len(samples) > 30:
                    t0 = samples[0][3]
                    found.append({"satellite": name, "start": START[0] + START[1] + above,
                                  "samples": [(round(x[3] - t0), x[1], x[2]) for x in samples]})
                above = None
            t += step
    return sorted(found, key=lambda p: p["start"])


def crosses(p, at):
    """Whether the azimuth passes through `at` (0 or 180) during the pass."""
    az = [s[1] for s in p["samples"]]
    for a, b in zip(az, az[1:]):
        d = (b - a + 540) % 360 - 180  # the short way
        lo, hi = sorted((a, a + d))
        if lo <= at <= hi or lo <= at + 360 <= hi or lo <= at - 360 <= hi:
            return True
    return False


def highest(p):
    return max(s[2] for s in p["samples"])


def write_csv(path, p):
    with open(path, "w") as f:
        f.write("# %s, max elevation %.1f deg: t (s), az (deg), el (deg)\n" % (p["satellite"], highest(p)))
        for t, az, el in p["samples"]:
            f.write("%d,%.2f,%.2f\n" % (t, az, el))


def main():
    every = passes()
    if sys.argv[1:2] == ["tests"]:
        here = os.path.dirname(os.path.abspath(__file__))
        north = next(p for p in every if crosses(p, 0) and 30 < highest(p) < 80)
        south = next(p for p in every if crosses(p, 180) and not crosses(p, 0) and highest(p) > 20)
        overhead = max(every, key=highest)
        for name, p in (("north", north), ("south", south), ("overhead", overhead)):
            write_csv(os.path.join(here, name + ".csv"), p)
            print("%s: %s, %d s, max elevation %.1f" % (name, p["satellite"], len(p["samples"]), highest(p)))
    elif sys.argv[1:2] == ["bench"] and len(sys.argv) == 4:
        count = int(sys.argv[2])
        chosen = [p for p in every if 5 <= highest(p) <= 89]
        # Spread over the heights: every n-th, highest and lowest included.
        chosen.sort(key=highest)
        if len(chosen) > count:
            chosen = [chosen[round(i * (len(chosen) - 1) / (count - 1))] for i in range(count)]
        with open(sys.argv[3], "w") as f:
            json.dump(chosen, f)
        print("%d passes, max elevation %.1f ... %.1f, %d across north, %d across south"
              % (len(chosen), highest(chosen[0]), highest(chosen[-1]),
                 sum(crosses(p, 0) for p in chosen), sum(crosses(p, 180) for p in chosen)))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
