#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The antenna against the controller: [Station] Azimuth offset and
Elevation offset taken off every set position and added to every reading
(a hamlib client's, a browser's, the limits the console draws); and the
motors' speeds, not set, measured from the readings of a far move, logged
and kept beside the presets, so that a restarted station plans with them.
Usage: calibration_test.py BIN_DIR"""
import http.client
import json
import os
import re
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from skystation import SkyStation  # noqa: E402
from webstation import BIN, check, read, wait_for, work  # noqa: E402


def state(port):
    web = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    web.request("GET", "/api/state")
    return json.loads(web.getresponse().read())


def rotctl(c, line):
    c.sendall(line.encode() + b"\n")
    return c.recv(200).decode()


# Motors at 20°/s so that a far move is soon over.
s = SkyStation("[Station]\nLocator=JO22\nAzimuth offset=10\nElevation offset=-2\n",
               sim_args=("--speed", "20"))
set_positions = s.set_positions
kept = os.path.join(work, "motor-speeds")
try:
    if os.path.exists(kept):
        os.remove(kept)
    wait_for(20, lambda: "configuration read" in read(s.log), "the station")
    wait_for(5, lambda: "az" in state(s.web_port), "a reading")
    st = state(s.web_port)
    check((st["az"], st["el"]) == (10, -2), f"the controller's 0 0 read as 10 -2: {st}")
    with socket.create_connection(("127.0.0.1", s.rotctl_port), timeout=5) as c:
        check(rotctl(c, "P 190 80").startswith("RPRT 0"), "P 190 80 is taken")
        wait_for(5, lambda: set_positions(), "the set position")
        check(set_positions()[-1] == (180, 82), f"sent as 180 82: {set_positions()[-1]}")
        wait_for(20, lambda: rotctl(c, "p").split() == ["190.00", "80.00"],
                 "the client reads where it asked for")
    st = state(s.web_port)
    check((st["az"], st["el"]) == (190, 80), f"the console reads 190 80: {st}")
    # The simulator's motor turns -180 ... 540: the antenna -170 ... 550.
    check(st["limits"]["az"] == [-170, 550], f"the console's limits: {st['limits']}")
    web = http.client.HTTPConnection("127.0.0.1", s.web_port, timeout=5)
    web.request("POST", "/api/goto", json.dumps({"az": 100, "el": 0}),
                {"Content-Type": "application/json"})
    check(web.getresponse().status == 200, "the browser's go-to is taken")
    wait_for(5, lambda: set_positions()[-1][0] == 90, "the go-to on the wire")
    check(set_positions()[-1][1] == 2, f"elevation 0 sent as 2: {set_positions()[-1]}")
    # The far moves measured both motors.
    wait_for(30, lambda: "measured the motors' speeds: azimuth" in read(s.log)
             and "elevation" in read(s.log).split("measured the motors' speeds")[-1]
             and "not yet" not in read(s.log).split("measured the motors' speeds")[-1],
             "both speeds measured")
    said = re.findall(r"azimuth ([\d.]+)°/s, elevation ([\d.]+)°/s", read(s.log))[-1]
    check(all(abs(float(v) - 20) < 0.6 for v in said), f"measured 20°/s: {said}")
    text = read(kept)
    check("[Measured]" in text and "Azimuth speed=" in text, f"kept beside the presets: {text}")
    # A station started again plans with them at once.
    s.procs[1].terminate()
    s.procs[1].wait(10)
    s.procs[1] = subprocess.Popen([BIN + "/kt90rotd", "--config", s.ini],
                                  stdout=open(s.log, "w"), stderr=subprocess.STDOUT)
    wait_for(10, lambda: "the motors' speeds as measured before: azimuth" in read(s.log),
             "the kept speeds read at the start")
finally:
    status = s.end()
sys.exit(status)
