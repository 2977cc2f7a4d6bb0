#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""kt90rotd following a satellite by itself against the simulator (6°/s),
in real time: a set of the tree's made current, the station put beneath
its track so that the pass goes through the zenith half a minute after the
start. The station must follow it over the zenith with the elevation
motor past 90° (a flip), each set position within 2° of where the
satellite is a second later and within the motors' limits; a go-to from
the web console takes the antenna (nothing more is sent for the pass); a
hamlib client's stop ends the following.
Usage: follow_test.py BIN_DIR"""
import http.client
import json
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from skyoracle import off_target  # noqa: E402
from skystation import overhead_station  # noqa: E402
from webstation import check, read, wait_for  # noqa: E402

# The station beneath the satellite's track half a minute on.
tca = time.time() + 35
s, sat, lat, lon = overhead_station(35)
sim_log, rotd_log, rotctl_port, web_port = s.sim_log, s.log, s.rotctl_port, s.web_port
try:
    wait_for(20, lambda: "tracking: following TEST-SAT" in read(rotd_log), "following")
    check("over the zenith (flip)" in read(rotd_log), "the plan flips over the zenith")

    # Every set position until 20 s past the zenith, each with its moment.
    sent = []  # (time, az, el)

    def collect():
        sent.extend(s.arrivals())
        return time.time() > tca + 20

    wait_for(90, collect, "20 s past the zenith")
    check(len(sent) >= 40, f"a set position a second: {len(sent)}")
    flipped = [p for p in sent if p[2] > 90]
    check(flipped, "the elevation motor goes past 90°")
    for t, az, el in sent:
        check(-180 <= az <= 540 and -15 <= el <= 195, f"within the limits: {az} {el}")
        # Where the pose points, against the satellite a second on.
        off = off_target(sat, lat, lon, t, az, el)
        check(off <= 2.0, f"a set position {off:.2f}° off the satellite at {t - tca:+.1f} s")

    # The web console says what the station does.
    web = http.client.HTTPConnection("127.0.0.1", web_port, timeout=5)
    web.request("GET", "/api/state")
    state = json.loads(web.getresponse().read())
    check(state.get("tracking", "").startswith("following TEST-SAT (90001) until"),
          f"the web console's state: {state.get('tracking')}")
    check(state.get("target", {}).get("by") == "the station's following",
          f"the dial's target is the following's: {state.get('target')}")

    # A go-to from the web console takes the antenna: nothing more for this pass.
    web.request("POST", "/api/goto", json.dumps({"az": 10, "el": 10}),
                {"Content-Type": "application/json"})
    answer = web.getresponse()
    check(answer.status == 200 and json.loads(answer.read()) == {"ok": True}, "the go-to is taken")
    wait_for(10, lambda: "held: the antenna is the web console's" in read(rotd_log),
             "the hand-over")
    web.request("GET", "/api/state")
    check(json.loads(web.getresponse().read()).get("tracking", "").startswith(
        "held: the antenna is the web console's"), "the web console says who has the antenna")
    with socket.create_connection(("127.0.0.1", rotctl_port), timeout=5) as c:
        collect()
        sent.clear()
        mark = s.seen
        # Five more of the station's polls: no set position at all.
        wait_for(10, lambda: len([l for l in read(sim_log).splitlines()[mark:]
                                  if "status" in l]) >= 5, "five polls after the hand-over")
        collect()
        check(len(sent) == 0, f"nothing sent after the hand-over: {sent}")
        # A hamlib client asks who has the antenna.
        c.sendall(b"+\\get_info\n")
        info = c.recv(300).decode()
        check("Info: NORVAK KT-90; station: held: the antenna is the web console's" in info,
              f"get_info says who has the antenna: {info!r}")
        c.sendall(b"S\n")
        check(c.recv(100).startswith(b"RPRT 0"), "the client's stop is taken")
        wait_for(10, lambda: "off: stopped by an operator" in read(rotd_log), "the stop")
        # The console's Track hands the antenna back: the pass is followed
        # again from where the antenna is.
        following = read(rotd_log).count("tracking: following TEST-SAT")
        collect()
        sent.clear()
        web.request("POST", "/api/track", json.dumps({"on": True}),
                    {"Content-Type": "application/json"})
        answer = web.getresponse()
        check(answer.status == 200 and json.loads(answer.read()) == {"ok": True},
              "Track is taken")
        wait_for(10, lambda: read(rotd_log).count("tracking: following TEST-SAT") > following,
                 "following again")
        wait_for(5, lambda: collect() or sent, "set positions again")
        c.sendall(b"+\\get_info\n")
        info = c.recv(300).decode()
        check("station: following TEST-SAT" in info, f"get_info: the station has it: {info!r}")
finally:
    status = s.end()
sys.exit(status)
