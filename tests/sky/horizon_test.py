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
import re
import socket
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "web"))
from webstation import BIN, check, failures, free_port, read, wait_for, work  # noqa: E402

sim_log = os.path.join(work, "sim.log")
rotd_log = os.path.join(work, "rotd.log")
procs = []


def set_positions():
    return [(int(a) / 10 - 360, int(e) / 10 - 360)
            for a, e in re.findall(r"set position (\d{4}) (\d{4})", read(sim_log))]


try:
    sim = subprocess.Popen([BIN + "/kt90sim", "--tcp", "127.0.0.1:0"], stdout=open(sim_log, "w"),
                           stderr=subprocess.STDOUT)
    procs.append(sim)
    wait_for(10, lambda: "listening on" in read(sim_log), "the simulator")
    sim_port = re.search(r"listening on 127\.0\.0\.1:(\d+)", read(sim_log)).group(1)
    rotctl_port, web_port = free_port(), free_port()
    ini = os.path.join(work, "station.ini")
    with open(ini, "w") as f:
        f.write(f"[Options]\nConnect via=ETH (RJ45)\nHOST IP=127.0.0.1\nHOST PORT={sim_port}\n"
                f"[Rotctld]\nPort={rotctl_port}\n[Web]\nPort={web_port}\n"
                "[Station]\nLocator=JO22\nHorizon=0:10, 90:30, 180:10, 270:5\n")
    procs.append(subprocess.Popen([BIN + "/kt90rotd", "--config", ini], stdout=open(rotd_log, "w"),
                                  stderr=subprocess.STDOUT))
    wait_for(20, lambda: "configuration read" in read(rotd_log), "the station")
    with socket.create_connection(("127.0.0.1", rotctl_port), timeout=5) as c:
        # (asked, sent): below on the near side, below past 90°, above.
        for asked, want in (("P 90 5", (90, 30)), ("P 0 175", (0, 170)), ("P 45 40", (45, 40))):
            before = len(set_positions())
            c.sendall(asked.encode() + b"\n")
            check(c.recv(100).startswith(b"RPRT 0"), f"{asked} is taken")
            wait_for(5, lambda: len(set_positions()) > before, f"{asked} on the wire")
            check(set_positions()[-1] == want, f"{asked}: sent {set_positions()[-1]}, want {want}")
    check("elevation 5 is below the horizon at azimuth 90; 30 is sent" in read(rotd_log),
          "the log says the client's target was raised")
    web = http.client.HTTPConnection("127.0.0.1", web_port, timeout=5)
    before = len(set_positions())
    web.request("POST", "/api/goto", json.dumps({"az": 270, "el": 0}),
                {"Content-Type": "application/json"})
    check(web.getresponse().status == 200, "the browser's go-to is taken")
    wait_for(5, lambda: len(set_positions()) > before, "the go-to on the wire")
    az, el = set_positions()[-1]
    check(az % 360 == 270 and el == 5, f"the browser's target raised: {az} {el}")
    check("a browser's elevation 0 is below the horizon at azimuth 270; 5 is sent"
          in read(rotd_log), "the log says the browser's target was raised")
finally:
    for p in procs:
        p.terminate()
        p.wait(10)
if failures:
    print(read(rotd_log)[-2000:], file=sys.stderr)
print(f"{len(failures)} wrong")
sys.exit(1 if failures else 0)
