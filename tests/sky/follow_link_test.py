#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The link cut in the middle of a followed pass (tests/support/linkproxy.py
between kt90rotd and the simulator): the station connects again, reads the
configuration block before anything else, and sends the pose of the moment
it is back, never one it owed from before the cut; every set position
before and after is within 2° of where the satellite is a second later.
Usage: follow_link_test.py BIN_DIR"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from skyoracle import off_target  # noqa: E402
from skystation import overhead_station  # noqa: E402
from webstation import check, read, wait_for  # noqa: E402

s, sat, lat, lon = overhead_station(90, proxy=True)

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
        off = off_target(sat, lat, lon, t, az, el)
        check(off <= 2.0, f"a set position {off:.2f}° off the satellite ({az} {el})")
finally:
    status = s.end()
sys.exit(status)
