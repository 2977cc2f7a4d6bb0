#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""[Station] Horizon as a limit for every source: a hamlib client's and a
browser's target below it is raised to it (on the near side and, past 90°,
on the far side), the log says so, and what the simulator receives is the
raised target; a target above it goes as asked. A move whose straight way
would sink below it goes up first, and a stop ends such a move.
Usage: horizon_test.py BIN_DIR"""
import http.client
import json
import os
import socket
import sys

sys.path.insert(0, os.path.dirname(__file__))
from skystation import SkyStation  # noqa: E402
from webstation import check, read, wait_for  # noqa: E402

# The antenna starts above the horizon; the motors turn 30°/s.
s = SkyStation("[Station]\nLocator=JO22\nHorizon=0:10, 90:30, 180:10, 270:5\n",
               sim_args=("--m2", "40", "--speed", "30"))
set_positions = s.set_positions


def rotctl(c, line):
    c.sendall(line.encode() + b"\n")
    return c.recv(200).decode()


try:
    wait_for(20, lambda: "configuration read" in read(s.log), "the station")
    with socket.create_connection(("127.0.0.1", s.rotctl_port), timeout=5) as c:
        # (asked, sent): below on the near side, below past 90°, above.
        # Each from where the last one ended: none of these ways dips.
        for asked, want in (("P 90 5", (90, 30)), ("P 0 175", (0, 170)), ("P 45 40", (45, 40))):
            before = len(set_positions())
            check(rotctl(c, asked).startswith("RPRT 0"), f"{asked} is taken")
            wait_for(5, lambda: len(set_positions()) > before, f"{asked} on the wire")
            check(set_positions()[before:] == [want], f"{asked}: sent {set_positions()[before:]}, "
                  f"want {want}")
            wait_for(20, lambda: rotctl(c, "p") == "%.2f\n%.2f\n" % want, f"the antenna at {want}")
        # From 45 40 to 180 12 straight, the antenna would sink below the
        # 30° at azimuth 90: across at 40° first, then down.
        before = len(set_positions())
        check(rotctl(c, "P 180 12").startswith("RPRT 0"), "P 180 12 is taken")
        wait_for(40, lambda: len(set_positions()) >= before + 2, "both legs on the wire")
        check(set_positions()[before:] == [(180, 40), (180, 12)],
              f"across high, then down: {set_positions()[before:]}")
        # A stop ends a move in legs: nothing after it.
        wait_for(20, lambda: rotctl(c, "p") == "180.00\n12.00\n", "the antenna at 180 12")
        before = len(set_positions())
        check(rotctl(c, "P 60 12").startswith("RPRT 0"), "P 60 12 is taken")
        wait_for(5, lambda: len(set_positions()) > before, "the first leg")
        check(set_positions()[before:] == [(180, 30)], f"up first: {set_positions()[before:]}")
        check(rotctl(c, "S").startswith("RPRT 0"), "the stop is taken")
        polls = read(s.sim_log).count("status")
        wait_for(10, lambda: read(s.sim_log).count("status") >= polls + 10, "ten polls on")
        check(set_positions()[before:] == [(180, 30)],
              f"nothing of the move after the stop: {set_positions()[before:]}")
    check("elevation 5 is below the horizon at azimuth 90; 30 is sent" in read(s.log),
          "the log says the client's target was raised")
    web = http.client.HTTPConnection("127.0.0.1", s.web_port, timeout=5)
    before = len(set_positions())
    web.request("POST", "/api/goto", json.dumps({"az": 270, "el": 0}),
                {"Content-Type": "application/json"})
    check(web.getresponse().status == 200, "the browser's go-to is taken")
    # Across first where the way down would dip, then down to the raised 5°.
    wait_for(20, lambda: set_positions()[-1][1] == 5, "the go-to on the wire")
    az, el = set_positions()[-1]
    check(az % 360 == 270, f"the browser's target raised: {az} {el}")
    check("a browser's elevation 0 is below the horizon at azimuth 270; 5 is sent"
          in read(s.log), "the log says the browser's target was raised")
finally:
    status = s.end()
sys.exit(status)
