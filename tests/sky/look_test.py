#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Looks from the ground against an independent program, PyEphem (Debian's
python3-ephem), with refraction off in both:
- satellites of the published verification file (near-earth ones) and of
  the passes the tests replay, at random places and times within a day of
  their epochs: within 0.05° (elevation, and the angle between the two
  directions, which stays sound near the zenith where azimuth does not);
- the Moon and the Sun at 1000 random times (1950 to 2100) and places:
  within 0.01°;
- the Sun through an ordinary atmosphere (1010 hPa, 10 °C) above 3°,
  where the two programs' refraction formulas agree within 0.01°;
- the Moon's parallax alone: the topocentric direction's shift from the
  geocentric one, against PyEphem's topocentric and geocentric places.
Usage: look_test.py LOOK_PROGRAM"""
import math
import os
import random
import subprocess
import sys
import tempfile

import ephem
import sgp4
from sgp4.api import WGS72, Satrec

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "passes"))
from make_passes import TLES  # noqa: E402

random.seed(4711)
UNIX_DUBLIN = 25567.5  # 1970-01-01 0h as PyEphem's day count


def separation(az1, el1, az2, el2):
    a1, e1, a2, e2 = map(math.radians, (az1, el1, az2, el2))
    c = math.sin(e1) * math.sin(e2) + math.cos(e1) * math.cos(e2) * math.cos(a1 - a2)
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def observer(t, lat, lon, height):
    o = ephem.Observer()
    o.lat, o.lon, o.elevation = math.radians(lat), math.radians(lon), height
    o.pressure = 0  # no refraction
    o.date = ephem.Date(t / 86400.0 + UNIX_DUBLIN)
    return o


def epoch_unix(l1):
    year = int(l1[18:20])
    year += 2000 if year < 57 else 1900
    day = float(l1[20:32])
    jan1 = (ephem.Date(f"{year}/1/1") - UNIX_DUBLIN) * 86400.0
    return jan1 + (day - 1) * 86400.0


verification = os.path.join(os.path.dirname(sgp4.__file__), "SGP4-VER.TLE")
with open(verification) as f:
    lines = [l.rstrip("\n") for l in f if not l.startswith("#") and l.strip()]
sets = [("VER", lines[i][:69], lines[i + 1][:69]) for i in range(len(lines) - 1)
        if lines[i].startswith("1 ") and lines[i + 1].startswith("2 ")
        and float(lines[i + 1][52:63]) > 1440.0 / 225]  # near-earth


def perigee_km(l2):
    n = float(l2[52:63]) * 2 * math.pi / 1440.0  # rad/min
    a = (0.0743669161 / n) ** (2.0 / 3.0)  # earth radii
    return (a * (1 - float("0." + l2[26:33])) - 1) * 6378.135


# PyEphem's model predates the 2006 corrections, which change perigees
# under 156 km (python3-sgp4 checks those, oracle_test.py).
sets = [s for s in sets if perigee_km(s[2]) >= 156]
sets += list(TLES)

asked = []  # (target, t, lat, lon, height, mode)
for name, l1, l2 in sets:
    for _ in range(20):
        t = epoch_unix(l1) + random.uniform(-86400, 86400)
        asked.append((str(int(l1[2:7])), t, random.uniform(-89, 89), random.uniform(-180, 180),
                      random.uniform(0, 3000), ""))
for body in ("moon", "sun"):
    for _ in range(1000):
        t = random.uniform(157766400, 2082758400)  # 1975 ... 2036
        asked.append((body, t, random.uniform(-89, 89), random.uniform(-180, 180),
                      random.uniform(0, 3000), ""))
for _ in range(300):
    q = ("moon", random.uniform(0, 2e9), random.uniform(-89, 89), random.uniform(-180, 180),
         random.uniform(0, 3000))
    asked += [q + ("",), q + ("geocentric",)]

for _ in range(300):
    asked.append(("sun", random.uniform(157766400, 2082758400), random.uniform(-70, 70),
                  random.uniform(-180, 180), 0.0, "refracted"))

with tempfile.NamedTemporaryFile("w", suffix=".tle", delete=False) as f:
    for _, l1, l2 in sets:
        f.write(l1 + "\n" + l2 + "\n")
    path = f.name
try:
    answer = subprocess.run([sys.argv[1], path], input="".join(
        f"{a[0]} {a[1]:.6f} {a[2]:.9f} {a[3]:.9f} {a[4]:.3f} {a[5]}\n" for a in asked),
        capture_output=True, text=True, check=True).stdout.splitlines()
finally:
    os.unlink(path)
if len(answer) != len(asked):
    sys.exit(f"FAIL: {len(answer)} answers to {len(asked)} questions")

satellites = {str(int(l1[2:7])): (name, l1, l2) for name, l1, l2 in sets}
failures = []
worst = {"satellite": 0.0, "moon": 0.0, "sun": 0.0, "refracted": 0.0, "parallax": 0.0}
counted = {k: 0 for k in worst}
i = 0
while i < len(asked):
    target, t, lat, lon, height, mode = asked[i]
    words = answer[i].split()
    o = observer(t, lat, lon, height)
    if mode == "refracted":
        o.pressure, o.temp = 1010, 10
        sun = ephem.Sun()
        sun.compute(o)
        el, want = float(words[1]), math.degrees(sun.alt)
        if want > 3:
            counted["refracted"] += 1
            worst["refracted"] = max(worst["refracted"], abs(el - want))
            if abs(el - want) > 0.01:
                failures.append(f"refracted sun at {t:.0f}: {el:.4f}, PyEphem {want:.4f}")
        i += 1
        continue
    if mode == "":
        if target in ("moon", "sun"):
            body, kind, limit = (ephem.Moon() if target == "moon" else ephem.Sun()), target, 0.01
            body.compute(o)
        else:
            body, kind, limit = ephem.readtle(*satellites[target]), "satellite", 0.05
            try:
                body.compute(o)
            except RuntimeError:
                i += 1
                continue  # PyEphem's own model refuses the set there
            if words[0] == "error":
                # Where the model gives up, the published one must too.
                sat = Satrec.twoline2rv(*satellites[target][1:], WGS72)
                jd, fr = divmod(t / 86400.0 + 2440587.5, 1.0)
                if sat.sgp4(jd, fr)[0] == 0:
                    failures.append(f"{target} at {t}: {answer[i]}, python3-sgp4 gives a place")
                i += 1
                continue
        az, el = float(words[0]), float(words[1])
        want_az, want_el = math.degrees(body.az), math.degrees(body.alt)
        off = max(abs(el - want_el), separation(az, el, want_az, want_el))
        worst[kind] = max(worst[kind], off)
        counted[kind] += 1
        if off > limit:
            failures.append(f"{target} at {t:.0f} from {lat:.3f} {lon:.3f} {height:.0f} m: "
                            f"{az:.4f} {el:.4f}, PyEphem {want_az:.4f} {want_el:.4f}")
        i += 1
        continue
    # The parallax: this pair's topocentric (previous line) less geocentric.
    top = [float(w) for w in answer[i - 1].split()[:2]]
    geo = [float(w) for w in words[:2]]
    moon = ephem.Moon()
    moon.compute(o)
    # PyEphem's geocentric apparent place in the same horizon: hour angle
    # from its apparent sidereal time, latitude the geodetic one.
    ha = float(o.sidereal_time()) - float(moon.g_ra)
    d, p = float(moon.g_dec), math.radians(lat)
    g_el = math.degrees(math.asin(math.sin(p) * math.sin(d) + math.cos(p) * math.cos(d) * math.cos(ha)))
    g_az = math.degrees(math.atan2(-math.cos(d) * math.sin(ha),
                                   math.sin(d) * math.cos(p) - math.cos(d) * math.sin(p) * math.cos(ha)))
    shift = separation(top[0], top[1], geo[0], geo[1])
    want = separation(math.degrees(moon.az), math.degrees(moon.alt), g_az, g_el)
    off = abs(shift - want)
    worst["parallax"] = max(worst["parallax"], off)
    counted["parallax"] += 1
    if off > 0.002 or not 0.0 <= shift <= 1.03:  # 61.5' at perigee, 3 km up
        failures.append(f"parallax at {t:.0f} from {lat:.3f} {lon:.3f}: {shift:.5f}°, "
                        f"PyEphem {want:.5f}°")
    i += 1

for f in sorted(failures, key=lambda f: f.startswith(("moon", "sun")), reverse=True)[:20]:
    print("FAIL:", f, file=sys.stderr)
for kind in worst:
    print(f"{kind}: {counted[kind]} looks, worst {worst[kind]:.5f}° from PyEphem")
print(f"{len(failures)} wrong")
sys.exit(1 if failures or min(counted.values()) < 100 else 0)
