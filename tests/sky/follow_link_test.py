#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The link cut in the middle of a followed pass (tests/support/linkproxy.py
between kt90rotd and the simulator): the station connects again, reads the
configuration block before anything else, and sends the pose of the moment
it is back, never one it owed from before the cut; every set position
before and after is within 2° of where the satellite is a second later.
Usage: follow_link_test.py BIN_DIR"""
import math
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "passes"))
sys.path.insert(0, os.path.dirname(__file__))
from make_passes import TLES  # noqa: E402
from skyoracle import overhead_in, satellite_elevations  # noqa: E402
from skystation import SkyStation  # noqa: E402
from webstation import check, read, wait_for, work  # noqa: E402
import numpy as np  # noqa: E402

line1, line2, sat, lat, lon = overhead_in(90, TLES[0])
start_az, start_el = (float(v[0]) for v in
                      satellite_elevations(sat, lat, lon, 0, np.array([time.time()])))
with open(os.path.join(work, "sets.tle"), "w") as f:
    f.write(f"TEST-SAT\n{line1}\n{line2}\n")
s = SkyStation(f"[Station]\nLatitude={lat:.6f}\nLongitude={lon:.6f}\n"
               "[Track]\nElements=sets.tle\nFollow=test-sat\n",
               sim_args=("--m1", f"{start_az:.1f}", "--m2", f"{start_el:.1f}"), proxy=True)


def off_target(t, az, el):
    """Degrees between where a pose points and the satellite a second on."""
    pa, pe = (az, el) if el <= 90 else (az + 180, 180 - el)
    s_az, s_el = (float(v[0]) for v in satellite_elevations(sat, lat, lon, 0, np.array([t + 1.0])))
    c = (math.sin(math.radians(pe)) * math.sin(math.radians(s_el)) + math.cos(math.radians(pe))
         * math.cos(math.radians(s_el)) * math.cos(math.radians(pa - s_az)))
    return math.degrees(math.acos(max(-1, min(1, c))))


try:
    wait_for(20, lambda: "tracking: following TEST-SAT" in read(s.log), "following")
    sent = []
    wait_for(20, lambda: sent.extend(s.arrivals()) or len(sent) >= 5, "five set positions")
    s.proxy("cut")
    cut_at = time.time()
    wait_for(10, lambda: "lost the controller" in read(s.log), "the station sees the cut")
    # Some seconds of the pass go by with the link down.
    wait_for(10, lambda: time.time() > cut_at + 4, "four seconds of the cut")
    s.arrivals()  # nothing can come through; start afresh
    s.proxy("pass")
    wait_for(15, lambda: read(s.sim_log).count("client connected") >= 2, "the link back")
    after = []
    wait_for(15, lambda: after.extend(s.arrivals()) or len(after) >= 3,
             "set positions after the link is back")
    # On the new connection the block is read before any set position.
    frames = re.findall(r"^<- .*  (.*)$", read(s.sim_log).split("client connected")[-1], re.M)
    first_set = next(i for i, f in enumerate(frames) if f.startswith("set position"))
    check(any(f.startswith("block read") for f in frames[:first_set]),
          f"the block read before the first set position: {frames[:first_set + 1]}")
    for t, az, el in sent + after:
        off = off_target(t, az, el)
        check(off <= 2.0, f"a set position {off:.2f}° off the satellite ({az} {el})")
finally:
    status = s.end()
sys.exit(status)
