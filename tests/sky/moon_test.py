#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""kt90rotd following the Moon across its culmination, which at 30° S lies
due north: the station's clock set (libfaketime) to 25 s before the Moon's
transit on 2026-12-20, the simulator in real time. Each set position must
point within 0.15° of the Moon (PyEphem, a second on), keep one turn of
the azimuth across north (no step over 5°), and fall in the minute's
window the settings allow ([Track] Move window (s)=0-30).
Usage: moon_test.py BIN_DIR"""
import math
import os
import sys
import time

import ephem

sys.path.insert(0, os.path.dirname(__file__))
from skystation import SkyStation  # noqa: E402
from webstation import check, read, wait_for  # noqa: E402

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
LAT, LON = -30.0, 0.0
START = "2026-12-20 20:42:42"  # the Moon transits at 20:43:07
START_UNIX = 1797799362.0

def moon(t):
    o = ephem.Observer()
    o.lat, o.lon, o.pressure = math.radians(LAT), math.radians(LON), 0
    o.date = ephem.Date(t / 86400.0 + 25567.5)
    m = ephem.Moon(o)
    return math.degrees(m.az), math.degrees(m.alt)


env = dict(os.environ, LD_PRELOAD=FAKETIME, FAKETIME="@" + START,
           FAKETIME_DONT_FAKE_MONOTONIC="1",
           ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
offset = START_UNIX - time.time()  # the station's clock less this one
s = SkyStation(f"[Station]\nLatitude={LAT}\nLongitude={LON}\n"
               "[Track]\nFollow=moon\nMove window (s)=0-30\n", env=env)
sim_log, rotd_log = s.sim_log, s.log
try:
    wait_for(20, lambda: "tracking: following the moon" in read(rotd_log), "following the Moon")
    check("it is not read" not in read(rotd_log), "every setting is read")
    sent = []  # (the station's time, az, el)

    def collect():
        sent.extend(s.arrivals(offset))
        return time.time() + offset > START_UNIX + 75

    wait_for(120, collect, "50 s past the transit")
    check(len(sent) >= 3, f"set positions as the Moon moves: {sent}")
    for (t, az, el), before in zip(sent, [None] + sent[:-1]):
        m_az, m_el = moon(t + 1)
        c = (math.sin(math.radians(el)) * math.sin(math.radians(m_el)) + math.cos(math.radians(el))
             * math.cos(math.radians(m_el)) * math.cos(math.radians(az - m_az)))
        off = math.degrees(math.acos(max(-1, min(1, c))))
        # The first goes out as soon as the link is up, whatever the second.
        check(off <= 0.15 or before is None, f"{off:.3f}° off the Moon at {t - START_UNIX:+.1f} s")
        check(before is None or abs(az - before[1]) < 5, f"a step of {az - before[1] if before else 0}°")
        check(before is None or 0 <= t % 60 < 31, f"a move at second {t % 60:.1f} of a minute")
        check(-180 <= az <= 540, f"within the limits: {az}")
finally:
    status = s.end(f"{len(sent)} set positions, ")
sys.exit(status)
