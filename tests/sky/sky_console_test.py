#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The console's sky section in Chromium on a phone-sized screen while the
station follows a pass: the next passes with their modes, the sky plot's
track, planned and actual paths, the dial's target with the mode; Stop
tracking ends the following (nothing more is sent) and Track hands the
antenna back (set positions again).
Usage: sky_console_test.py BIN_DIR [SHOT]"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "passes"))
sys.path.insert(0, os.path.dirname(__file__))
from make_passes import TLES  # noqa: E402
from skystation import overhead_station  # noqa: E402
from webstation import check, read, wait_for, work  # noqa: E402

WEB = os.path.join(os.path.dirname(__file__), "..", "web")
shot = sys.argv[2] if len(sys.argv) > 2 else os.path.join(work, "sky.png")

# A pass over the station a minute on, and two more satellites for the list.
s, sat, lat, lon = overhead_station(60, f"test-sat, {TLES[1][0]}, {TLES[2][0]}, moon",
                                    more_sets=TLES[1:3])
try:
    wait_for(20, lambda: "tracking: following TEST-SAT" in read(s.log), "following")
    wait_for(10, lambda: len(s.set_positions()) >= 3, "the following's set positions")
    out = subprocess.run(["node", os.path.join(WEB, "sky_page.js"),
                          f"http://127.0.0.1:{s.web_port}/", shot, "untrack", "track"],
                         cwd=WEB, capture_output=True, text=True, timeout=90)
    check(out.returncode == 0, f"the page: {out.stderr}")
    reports = [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]
    check(len(reports) == 3, f"three reports: {out.stdout}")
    first, stopped, back = (reports + [{}] * 3)[:3]
    check(first.get("skyShown"), "the sky section is shown")
    passes = first.get("passes", [])
    check(passes and passes[0][1] == "TEST-SAT (90001)", f"the pass up first: {passes}")
    check(any(p[4] in ("normal", "overlap", "flip") for p in passes),
          f"the satellites' passes carry their planned modes: {passes}")
    check(passes and passes[0][4] == "flip", f"the zenith pass is planned as a flip: {passes[:1]}")
    check(first.get("track") and first.get("plan") and first.get("actual"),
          f"the plot's three paths: {first}")
    check(first.get("target", "").endswith("set by the station's following (flip)"),
          f"the dial's target with the mode: {first.get('target')}")
    check(first.get("trackDisabled") and not first.get("untrackDisabled"),
          "Track greyed while the station has the antenna")
    check(first.get("width") <= first.get("screen", 0), f"no sideways scroll: {first}")
    check(not first.get("small"), f"the sky's buttons are 44 px: {first.get('small')}")
    check(not stopped.get("trackDisabled") and stopped.get("untrackDisabled"),
          f"Stop tracking: {stopped}")
    check("off: stopped by an operator" in read(s.log), "the log says the following stopped")
    check(back.get("trackDisabled"), f"Track: {back}")
    before = len(s.set_positions())
    wait_for(10, lambda: len(s.set_positions()) > before, "set positions after Track")
finally:
    status = s.end()
sys.exit(status)
