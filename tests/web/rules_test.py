#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The web console's rules, each checked so that it fails when the rule is
broken: the Host names it answers; a session's end by logout, by a new
password and by its age (the station's clock moved by libfaketime); one page's
holds keep no other page's jog; a closed page's jog ends at once, not by the
dead man's second; an oversized request is cut off, not left to a time-out;
the presets' exact bounds; a go-to planned from where the antenna is; a jog
refused while the link is not ready.
Usage: rules_test.py BIN_DIR"""
import os
import signal
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from webstation import Holding, Station, check, password_hash, run, wait_for, work  # noqa: E402
from wsclient import WebSocket  # noqa: E402

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
MAX_PRESETS = 64  # kt90::kMaxPresets
MAX_NAME = 40  # kt90::kMaxPresetName


def hosts(s):
    """Without a password only loopback names are answered: a name that
    merely begins or ends like one is another site's."""
    for host, want in [("localhost", 200), ("LOCALHOST", 200), ("127.0.0.1", 200),
                       ("127.0.0.2", 200), ("localhost.evil.example", 403),
                       ("127.0.0.1.evil.example", 403), ("evil-localhost", 403),
                       ("evil.example", 403), ("", 403)]:
        where = f"{host}:{s.port}" if host else ""
        status = s.ask("GET", "/api/state", headers={"Host": where})[0]
        check(status == want, f"the state asked as {host!r}: {status}, wanted {want}")


def jogs(s):
    """Two pages: the one that holds its jog keeps it; another page's holds
    keep nothing of it; a page closed while it holds a jog ends it at once."""
    origin = f"http://127.0.0.1:{s.port}"
    a, b = WebSocket(s.port, origin=origin), WebSocket(s.port, origin=origin)
    a.receive(), b.receive()
    releases = s.frames("jog mask 0")
    a.send({"cmd": "jog", "dir": "cw", "id": 1})
    s.saw("jog mask 2")
    holding = Holding(b)  # the other page says it holds; it holds nothing
    started = time.monotonic()
    s.saw("jog mask 0", releases + 1, deadline=3)
    took = time.monotonic() - started
    holding.end()
    check(0.7 <= took <= 1.6, f"a jog another page 'held' ended after {took:.2f} s, not its second")
    # Held by its own page, then the page closes: the release goes at once.
    a.send({"cmd": "jog", "dir": "up", "id": 2})
    s.saw("jog mask 4")
    holding = Holding(a)
    time.sleep(0.6)  # held across more than one of its holds
    holding.end()
    closed = time.monotonic()
    a.close()
    s.saw("jog mask 0", releases + 2, deadline=3)
    took = time.monotonic() - closed
    check(took < 0.4, f"a closed page's jog ended {took:.2f} s after the close (the dead man's "
                      "second, not the close)")
    b.close()


def oversized(s):
    """A request larger than any of ours: the connection is cut while it is
    still being sent, long before any time-out."""
    c = socket.create_connection(("127.0.0.1", s.port))
    c.settimeout(10)
    head = (f"POST /api/goto HTTP/1.1\r\nHost: 127.0.0.1:{s.port}\r\n"
            f"Content-Type: application/json\r\nContent-Length: {4 << 20}\r\n\r\n").encode()
    started = time.monotonic()
    cut = False
    try:
        c.sendall(head)
        for _ in range(64):  # up to 4 MiB, 64 KiB at a time
            c.sendall(b" " * 65536)
        cut = c.recv(1) == b""
    except (ConnectionError, OSError):
        cut = True
    took = time.monotonic() - started
    c.close()
    check(cut and took < 3, f"an oversized request: cut {cut} after {took:.2f} s")
    check(s.ask("GET", "/api/state")[0] == 200, "the console after an oversized request")


def presets(s):
    """The presets' bounds to the unit: 64 presets, the 65th refused; a name
    of 40 characters, not 41."""
    def add(name):
        return s.ask("POST", "/api/presets", {"action": "add", "name": name, "az": 1, "el": 1})
    check(add("x" * MAX_NAME)[0] == 200, f"a name of {MAX_NAME} characters refused")
    status, _, r = add("y" * (MAX_NAME + 1))
    check(status == 409 and "at most 40 characters" in r.get("error", ""),
          f"a name of {MAX_NAME + 1} characters: {status} {r}")
    for i in range(1, MAX_PRESETS):
        status, _, r = add(f"P{i}")
        check(status == 200, f"preset {i + 1} of {MAX_PRESETS}: {status} {r}")
    status, _, r = add("One too many")
    check(status == 409 and "64 presets at most" in r.get("error", ""),
          f"preset {MAX_PRESETS + 1}: {status} {r}")
    check(len(s.ask("GET", "/api/presets")[2]["presets"]) == MAX_PRESETS, "the presets kept")


def planned(s):
    """With overlap a go-to turns from where the antenna is: 350° from 0°
    is 10° to the left (frame 3500), not 350° to the right (7100)."""
    status, _, r = s.ask("POST", "/api/goto", {"az": 350, "el": 10})
    check(status == 200, f"goto 350: {status} {r}")
    s.saw("set position 3500 3700")
    check(s.frames("set position 7100") == 0, "the go-to to 350° went the long way round")


def not_ready(s):
    """A jog asked while the controller does not answer is refused, and
    nothing of it reaches the controller when it answers again."""
    os.kill(s.sim.pid, signal.SIGSTOP)
    try:
        wait_for(5, lambda: s.ask("GET", "/api/state")[2].get("link") != "ready",
                 "the link no longer ready")
        ws = WebSocket(s.port, origin=f"http://127.0.0.1:{s.port}")
        ws.send({"cmd": "jog", "dir": "ccw", "id": 9})
        while (m := ws.receive()).get("reply") != 9:
            pass
        check(m.get("ok") is False and m.get("error"), f"a jog while the link is not ready: {m}")
        ws.close()
    finally:
        os.kill(s.sim.pid, signal.SIGCONT)
    wait_for(10, lambda: s.ask("GET", "/api/state")[2].get("link") == "ready", "the link back")
    check(s.frames("jog mask 1") == 0, "a refused jog reached the controller")


def sessions(password):
    """A session ends with its logout, with a new password (SIGHUP), and 12
    hours after the login: the station's clock is moved forward."""
    clock = os.path.join(work, "clock")
    with open(clock, "w") as f:
        f.write("+0\n")
    env = dict(os.environ, LD_PRELOAD=FAKETIME, FAKETIME_TIMESTAMP_FILE=clock,
               FAKETIME_NO_CACHE="1", ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
               ":verify_asan_link_order=0")
    s = Station(f"Password={password}\n", "sessions", env=env)

    def login():
        status, resp, _ = s.ask("POST", "/api/login", {"password": "s3cret"})
        check(status == 200, f"login: {status}")
        return (resp.getheader("Set-Cookie") or "").split(";")[0]

    def state(cookie):
        return s.ask("GET", "/api/state", headers={"Cookie": cookie})[0]

    cookie = login()
    check(state(cookie) == 200, "a new session refused")
    check(s.ask("POST", "/api/logout", {}, {"Cookie": cookie})[0] == 200, "logout")
    check(state(cookie) == 401, "a session taken after its logout")

    cookie, other = login(), login()
    with open(s.ini) as f:
        ini = f.read()
    new = password_hash("n3w")
    with open(s.ini, "w") as f:
        f.write(ini.replace(password, new))
    os.kill(s.rotd.pid, signal.SIGHUP)
    wait_for(5, lambda: state(other) == 401, "the old password's sessions ended")
    check(state(cookie) == 401, "a session of the old password taken after a new one")
    status, resp, _ = s.ask("POST", "/api/login", {"password": "n3w"})
    cookie = (resp.getheader("Set-Cookie") or "").split(";")[0]
    check(status == 200 and state(cookie) == 200, "a login with the new password")

    with open(clock, "w") as f:  # eleven hours on: still in
        f.write("+11h\n")
    check(state(cookie) == 200, "a session ended before its 12 hours")
    with open(clock, "w") as f:  # thirteen: out
        f.write("+13h\n")
    check(state(cookie) == 401, "a session taken 13 hours after its login")
    s.stop()


def main():
    s = Station("", "rules")
    wait_for(5, lambda: s.ask("GET", "/api/state")[2].get("current"), "a current position")
    hosts(s)
    planned(s)
    jogs(s)
    oversized(s)
    presets(s)
    not_ready(s)
    s.stop()
    sessions(password_hash("s3cret"))


run(main)
