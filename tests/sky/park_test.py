#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""kt90rotd following the Sun to its setting with [Track] Park after pass=1:
the station's clock set (libfaketime) to 15 s before the Sun's centre
sets (PyEphem, no refraction, as the station reckons without it); after
that moment, and not before, the simulator gets the park position of
[Rotctld], and nothing more of the Sun.
Usage: park_test.py BIN_DIR"""
import datetime
import math
import os
import sys
import time

import ephem

sys.path.insert(0, os.path.dirname(__file__))
from skystation import SkyStation  # noqa: E402
from webstation import check, read, wait_for  # noqa: E402

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
LAT, LON = 48.0, 11.0
PARK = (123.0, 7.0)

o = ephem.Observer()
o.lat, o.lon, o.pressure = math.radians(LAT), math.radians(LON), 0
o.date = ephem.Date("2026/12/20 12:00:00")
sunset = (o.next_setting(ephem.Sun(), use_center=True).datetime()
          .replace(tzinfo=datetime.timezone.utc).timestamp())
start = sunset - 15
env = dict(os.environ, LD_PRELOAD=FAKETIME,
           FAKETIME="@" + datetime.datetime.fromtimestamp(start, datetime.timezone.utc)
           .strftime("%Y-%m-%d %H:%M:%S"),
           TZ="UTC", FAKETIME_DONT_FAKE_MONOTONIC="1",
           ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
offset = math.floor(start) - time.time()  # the station's clock less this one
s = SkyStation(f"[Station]\nLatitude={LAT}\nLongitude={LON}\n"
               "[Track]\nFollow=sun\nPark after pass=1\n", env=env,
               rotctld=f"Park azimuth={PARK[0]:g}\nPark elevation={PARK[1]:g}\n")
try:
    wait_for(20, lambda: "tracking: following the sun" in read(s.log), "following the Sun")
    check("not read" not in read(s.log), "every setting is read")
    sent = []  # (the station's time, az, el)

    def collect():
        sent.extend(s.arrivals(offset))
        return any((az, el) == PARK for _, az, el in sent) and time.time() + offset > sunset + 5

    wait_for(40, collect, "the park position after sunset")
    parks = [t for t, az, el in sent if (az, el) == PARK]
    check(parks and parks[0] > sunset - 1.5, f"parked after the Sun set: {parks[:1]} vs {sunset}")
    last = max(i for i, (_, az, el) in enumerate(sent) if (az, el) == PARK)
    check(last == len(sent) - 1, f"nothing after the park position: {sent[last:]}")
    check(any(el < 2 and (az, el) != PARK for _, az, el in sent), f"the Sun followed down: {sent}")
finally:
    status = s.end(f"{len(sent)} set positions, ")
sys.exit(status)
