#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""[Station] Horizon as a limit for every source: a hamlib client's and a
browser's target below it is raised to it (on the near side and, past 90°,
on the far side), the log says so, and what the simulator receives is the
raised target; a target above it goes as asked.
Usage: horizon_test.py BIN_DIR"""
import http.client
import json
import os
import socket
import sys

sys.path.insert(0, os.path.dirname(__file__))
from skystation import SkyStation  # noqa: E402
from webstation import check, read, wait_for  # noqa: E402

s = SkyStation("[Station]\nLocator=JO22\nHorizon=0:10, 90:30, 180:10, 270:5\n")
set_positions = s.set_positions
try:
    wait_for(20, lambda: "configuration read" in read(s.log), "the station")
    with socket.create_connection(("127.0.0.1", s.rotctl_port), timeout=5) as c:
        # (asked, sent): below on the near side, below past 90°, above.
        for asked, want in (("P 90 5", (90, 30)), ("P 0 175", (0, 170)), ("P 45 40", (45, 40))):
            before = len(set_positions())
            c.sendall(asked.encode() + b"\n")
            check(c.recv(100).startswith(b"RPRT 0"), f"{asked} is taken")
            wait_for(5, lambda: len(set_positions()) > before, f"{asked} on the wire")
            check(set_positions()[-1] == want, f"{asked}: sent {set_positions()[-1]}, want {want}")
    check("elevation 5 is below the horizon at azimuth 90; 30 is sent" in read(s.log),
          "the log says the client's target was raised")
    web = http.client.HTTPConnection("127.0.0.1", s.web_port, timeout=5)
    before = len(set_positions())
    web.request("POST", "/api/goto", json.dumps({"az": 270, "el": 0}),
                {"Content-Type": "application/json"})
    check(web.getresponse().status == 200, "the browser's go-to is taken")
    wait_for(5, lambda: len(set_positions()) > before, "the go-to on the wire")
    az, el = set_positions()[-1]
    check(az % 360 == 270 and el == 5, f"the browser's target raised: {az} {el}")
    check("a browser's elevation 0 is below the horizon at azimuth 270; 5 is sent"
          in read(s.log), "the log says the browser's target was raised")
finally:
    status = s.end()
sys.exit(status)
