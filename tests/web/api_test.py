#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The web console's API with a plain HTTP client (and a WebSocket of the
standard library): kt90rotd on the simulator, each answer checked against
the frames that reached the simulator; the refusals (another site's page, a
wrong password, a peer outside Allow, a request too large) leave nothing on
the wire.
Usage: api_test.py BIN_DIR"""
import http.client
import os
import re
import signal
import socket
import ssl
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from webstation import (BIN, Holding, Station, check, free_port, password_hash, read,  # noqa: E402
                        run, wait_for, work)
from wsclient import Refused, WebSocket  # noqa: E402


def jog_across_an_outage():
    """A page's jog when the link to the controller is cut and comes back:
    the return's first frame ends it, and holds that go on restart nothing."""
    o = Station("", "outage", proxy=True)
    wait_for(5, lambda: o.ask("GET", "/api/state")[2].get("current"), "a current position")
    ws = WebSocket(o.port, origin=f"http://127.0.0.1:{o.port}")
    ws.receive()
    for name, release_during_outage in [("held across the outage", False),
                                        ("released during the outage", True)]:
        jogs = o.frames("jog mask 2")
        ws.send({"cmd": "jog", "dir": "cw", "id": 1})
        o.saw("jog mask 2", jogs + 1)
        holding = Holding(ws)
        n = o.connects()
        o.proxy("cut")
        wait_for(5, lambda: o.ask("GET", "/api/state")[2].get("link") != "ready", "the link's loss")
        if release_during_outage:
            holding.end()
            ws.send({"cmd": "jog", "dir": "none", "id": 2})
        o.proxy("pass")
        wait_for(10, lambda: o.connects() > n and o.since_connect(n + 1), f"{name}: a reconnect")
        check(o.since_connect(n + 1)[0] == "jog mask 0",
              f"{name}: first frame after the reconnect {o.since_connect(n + 1)[:3]}")
        if not release_during_outage:
            # The page still says it holds: that keeps nothing running.
            until = time.monotonic() + 1.5
            wait_for(3, lambda: time.monotonic() > until, "holds after the return")
            holding.end()
        after = o.since_connect(n + 1)
        check("jog mask 2" not in after, f"{name}: the jog started again after the return: {after}")
        jog = o.ask("GET", "/api/state")[2].get("jog")
        check(jog == 0, f"{name}: the page is told of a jog {jog} after the return")
    # kt90rotd told to stop while a page holds a jog ends the jog first.
    jogs = o.frames("jog mask 2")
    ws.send({"cmd": "jog", "dir": "cw", "id": 3})
    o.saw("jog mask 2", jogs + 1)
    holding = Holding(ws)
    n = o.connects()
    o.rotd.send_signal(signal.SIGTERM)
    o.rotd.wait(10)
    holding.end()
    after = o.since_connect(n)
    check(after and after[-1] == "jog mask 0", f"the last frames before kt90rotd ended: {after[-3:]}")
    ws.sock.close()
    o.stop()


def main():
    jog_across_an_outage()
    s = Station("")
    wait_for(5, lambda: s.ask("GET", "/api/state")[2].get("current"), "a current position")
    status, _, state = s.ask("GET", "/api/state")
    check(status == 200 and state.get("current") is True, f"state: {status} {state}")
    check(state.get("limits", {}).get("az") == [-180, 540], f"limits: {state.get('limits')}")
    check(isinstance(state.get("az"), (int, float)), f"az: {state}")

    # Go to: the frame for the angles (the nearest turn of the antenna at 0).
    status, _, r = s.ask("POST", "/api/goto", {"az": 90, "el": 10})
    check(status == 200 and r == {"ok": True}, f"goto: {status} {r}")
    s.saw("set position 4500 3700")
    # Refused, and nothing on the wire: beyond a limit, malformed, no such thing.
    sets = s.frames("set position")
    for body, want, text in [({"az": 90, "el": 300}, 409, "outside the motors' limits"),
                             ({"az": 90}, 409, "needs az and el"),
                             ("not json", 400, "no JSON object"),
                             ({"az": "90", "el": 10}, 409, "needs az and el")]:
        status, _, r = s.ask("POST", "/api/goto", body)
        check(status == want and text in str(r), f"goto {body}: {status} {r}")
    for method, path, want in [("GET", "/api/goto", 405), ("POST", "/api/nothing", 404),
                               ("GET", "/nothing", 404), ("POST", "/", 405)]:
        status, _, r = s.ask(method, path)
        check(status == want, f"{method} {path}: {status} {r}")
    status, _, r = s.ask("POST", "/api/jog", {"dir": "cw"})
    check(status == 409 and "/ws" in r.get("error", ""), f"a jog by HTTP: {status} {r}")

    # Another site's page may not act in the browser's name.
    for origin, want in [("http://evil.example", 403), (f"http://127.0.0.1:{s.port + 1}", 403),
                         (f"http://127.0.0.1:{s.port}", 200)]:
        status, _, r = s.ask("POST", "/api/park", {}, {"Origin": origin})
        check(status == want, f"park from {origin}: {status} {r}")
    s.saw("set position 3800 3650")  # park 20/5, once
    check(s.frames("set position") == sets + 1, "a refused command reached the wire")

    status, _, r = s.ask("POST", "/api/stop")
    check(status == 200, f"stop: {status} {r}")
    s.saw("stop")
    status, _, r = s.ask("POST", "/api/outputs", {"mask": 5})
    check(status == 200, f"outputs: {status} {r}")
    s.saw("set outputs 5")
    for mask in (64, -1, 1.5, "3"):
        status, _, r = s.ask("POST", "/api/outputs", {"mask": mask})
        check(status == 409 and "0 to 63" in r.get("error", ""), f"mask {mask}: {status} {r}")

    # A page of another site whose name points here (DNS rebinding) names
    # its own host: without a password only loopback names are answered.
    for host, want in [("evil.example", 403), ("localhost", 200), ("127.0.0.1", 200)]:
        where = f"{host}:{s.port}"
        status, _, r = s.ask("POST", "/api/stop", {}, {"Host": where,
                                                       "Origin": f"http://{where}"})
        check(status == want, f"stop asked as {host}: {status} {r}")
        check(s.ask("GET", "/api/state", headers={"Host": where})[0] == want, f"state as {host}")
    try:
        WebSocket(s.port, origin=f"http://evil.example:{s.port}", host_header=f"evil.example:{s.port}")
        check(False, "a WebSocket for a page of another name was opened")
    except Refused as e:
        check("403" in str(e), f"a WebSocket for another name: {e}")

    # Presets: kept in the settings file, names the file can hold.
    def presets():
        return s.ask("GET", "/api/presets")[2]["presets"]
    for body, want in [({"action": "add", "name": "Beacon", "az": 123, "el": 10}, 200),
                       ({"action": "add", "name": "beacon", "az": 1, "el": 1}, 409),
                       ({"action": "add", "name": "a=b", "az": 1, "el": 1}, 409),
                       ({"action": "add", "name": "[x", "az": 1, "el": 1}, 409),
                       ({"action": "add", "name": "x" * 41, "az": 1, "el": 1}, 409),
                       ({"action": "add", "name": "Far", "az": 1e308, "el": 1}, 409),
                       ({"action": "add", "name": "Far", "az": 1, "el": -360}, 409),
                       ({"action": "add", "name": "Here"}, 200),
                       ({"action": "rename", "name": "Beacon", "to": "North"}, 200),
                       ({"action": "rename", "name": "North", "to": "Here"}, 409),
                       ({"action": "rename", "name": "Gone", "to": "X"}, 409),
                       ({"action": "delete", "name": "Here"}, 200),
                       ({"action": "delete", "name": "Here"}, 409),
                       ({"action": "sort"}, 409)]:
        status, _, r = s.ask("POST", "/api/presets", body)
        check(status == want, f"presets {body}: {status} {r}")
    check(presets() == [{"name": "North", "az": 123, "el": 10}], f"presets: {presets()}")

    # A page that reads nothing for a while is not sent every state it
    # missed: once behind, the newest when it reads again. Another page
    # reads every state while it goes to one angle after another.
    for i in range(60):  # a state of a few KiB
        s.ask("POST", "/api/presets", {"action": "add", "name": f"Preset {i:02} " + "x" * 28,
                                       "az": i, "el": 1})
    slow = WebSocket(s.port, origin=f"http://127.0.0.1:{s.port}", rcvbuf=4096)
    driver = WebSocket(s.port, origin=f"http://127.0.0.1:{s.port}")
    states = []
    for i in range(2500):
        driver.send({"cmd": "goto", "az": 10 + i % 50, "el": 10, "id": i})
        while True:
            m = driver.receive()
            if "state" in m:
                states.append(m["state"])
            elif m.get("reply") == i:
                break
    # The antenna still: then a last change while the slow page is behind.
    driver.sock.settimeout(1)
    try:
        while True:
            states.append(driver.receive()["state"])
    except (socket.timeout, ConnectionError, KeyError, TypeError):
        pass
    driver.sock.settimeout(5)
    driver.send({"cmd": "presets", "action": "add", "name": "Last", "az": 1, "el": 1, "id": -1})
    while (m := driver.receive()).get("reply") != -1:
        pass
    states.append(driver.receive()["state"])
    got = []
    slow.sock.settimeout(2)
    try:
        while True:
            m = slow.receive()
            if m and "state" in m:
                got.append(m["state"])
    except (socket.timeout, ConnectionError):
        pass
    newest = {k: v for k, v in states[-1].items() if k != "clients"} if states else None
    last = {k: v for k, v in got[-1].items() if k != "clients"} if got else None
    check(last == newest, f"the slow page's last state {last} is not the newest {newest}")
    check(len(got) < len(states) / 2,
          f"the slow page was sent {len(got)} states, the reading one {len(states)}")
    slow.sock.close()
    driver.close()
    for name in [p["name"] for p in presets()][1:]:
        s.ask("POST", "/api/presets", {"action": "delete", "name": name})
    check("North=123.0, 10.0" in read(s.ini) and "Beacon" not in read(s.ini),
          "the settings file: " + read(s.ini))

    # A request larger than any of ours is not read whole; the console goes on.
    try:
        s.ask("POST", "/api/goto", b"{" + b" " * (200 * 1024) + b"}")
        check(False, "a 200 KiB request was answered")
    except (ConnectionError, http.client.HTTPException, OSError):
        pass
    check(s.ask("GET", "/api/state")[0] == 200, "the console after a large request")

    # The WebSocket: the state on opening; another site's page refused.
    try:
        WebSocket(s.port, origin="http://evil.example")
        check(False, "a WebSocket from another site's page was opened")
    except Refused as e:
        check("403" in str(e), f"another site's WebSocket: {e}")
    ws = WebSocket(s.port, origin=f"http://127.0.0.1:{s.port}")
    first = ws.receive()
    check("state" in first and first["state"].get("current"), f"the first message: {first}")

    # A jog is a dead-man's move: it runs while the page says it holds it,
    # and ends a second after the page falls silent.
    ws.send({"cmd": "jog", "dir": "cw", "id": 1})
    s.saw("jog mask 2")
    releases = s.frames("jog mask 0")
    held_until = time.monotonic() + 1.5
    while time.monotonic() < held_until:
        ws.send({"cmd": "hold"})
        time.sleep(0.25)
    check(s.frames("jog mask 0") == releases, "a held jog ended while the page held it")
    silent = time.monotonic()
    s.saw("jog mask 0", releases + 1, deadline=3)
    quiet = time.monotonic() - silent
    check(quiet >= 0.7, f"the jog ended {quiet:.2f} s after the last hold, before a second")
    # A page that starts a jog and never says it holds it: a second.
    ws.send({"cmd": "jog", "dir": "ccw", "id": 3})
    s.saw("jog mask 1")
    started = time.monotonic()
    s.saw("jog mask 0", releases + 2, deadline=3)
    check(time.monotonic() - started >= 0.7, "a jog never held ended before a second")
    # Closed while held: it ends at once.
    ws.send({"cmd": "jog", "dir": "up", "id": 2})
    s.saw("jog mask 4")
    ws.close()
    s.saw("jog mask 0", releases + 3, deadline=2)

    # A page that asks and asks and reads none of the answers holds no more
    # of the station's memory than a bound: it is closed, the console goes on.
    greedy = WebSocket(s.port, origin=f"http://127.0.0.1:{s.port}")
    batch = WebSocket.frame({"cmd": "nothing"}) * 2000
    try:
        for _ in range(150):
            greedy.sock.sendall(batch)
    except OSError:
        pass
    wait_for(20, lambda: "reads nothing of what it is sent" in read(s.log),
             "the page that reads nothing closed")
    check(s.ask("GET", "/api/state")[0] == 200, "the console after a page that reads nothing")
    greedy.sock.close()
    s.stop()

    # Presets that cannot be kept are refused with the reason; nothing else
    # changes.
    u = Station("", "unwritable", ["--presets", "/proc/kt90-none/presets.ini"])
    status, _, r = u.ask("POST", "/api/presets", {"action": "add", "name": "X", "az": 1, "el": 2})
    check(status == 409 and "Unable to write to /proc/kt90-none/presets.ini: " in r.get("error", ""),
          f"a preset that cannot be kept: {status} {r}")
    check(u.ask("GET", "/api/presets")[2] == {"presets": []}, "presets after the refusal")
    u.stop()

    # With a password: a login first, a cookie only scripts cannot read.
    password = password_hash("s3cret")
    run = subprocess.run([BIN + "/kt90rotd", "--hash-password", "--config", "/proc/kt90-none.ini"],
                         input="s3cret\n", capture_output=True, text=True)
    check(run.returncode == 1 and re.search(r"Unable to write to /proc/kt90-none.ini: \S", run.stderr),
          f"a password for a file that cannot be written: {run.returncode} {run.stderr}")
    p = Station(f"Password={password}\n", "login")
    status, _, r = p.ask("GET", "/api/state")
    check(status == 401, f"state without a login: {status}")
    check(p.ask("GET", "/")[0] == 200, "the page (its login form) without a login")
    try:
        WebSocket(p.port)
        check(False, "a WebSocket without a login")
    except Refused as e:
        check("403" in str(e), f"a WebSocket without a login: {e}")
    sets = p.frames("set position")
    status, _, r = p.ask("POST", "/api/goto", {"az": 10, "el": 10})
    check(status == 401, f"goto without a login: {status}")
    for _ in range(3):
        asked = time.monotonic()
        status, _, r = p.ask("POST", "/api/login", {"password": "wrong"})
        took = time.monotonic() - asked
        check(status == 403 and took >= 0.9, f"a wrong password: {status} after {took:.2f} s")
    wait_for(5, lambda: "a wrong password from 127.0.0.1" in read(p.log), "the log line")
    check(read(p.log).count("a wrong password from") == 1,
          "wrong passwords logged more than once a minute:\n" + read(p.log))
    status, resp, r = p.ask("POST", "/api/login", {"password": "s3cret"},
                            {"Origin": f"http://127.0.0.1:{p.port}"})
    cookie = resp.getheader("Set-Cookie") or ""
    check(status == 200 and "HttpOnly" in cookie and "SameSite=Strict" in cookie,
          f"login: {status} {cookie}")
    session = cookie.split(";")[0]
    status, _, r = p.ask("GET", "/api/state", headers={"Cookie": session})
    check(status == 200, f"state with the cookie: {status}")
    status, _, r = p.ask("POST", "/api/goto", {"az": 10, "el": 10},
                         {"Cookie": session, "Origin": "http://evil.example"})
    check(status == 403, f"goto with the cookie from another site: {status}")
    check(p.frames("set position") == sets, "a refused command reached the wire")
    ws = WebSocket(p.port, cookie=session, origin=f"http://127.0.0.1:{p.port}")
    check("state" in ws.receive(), "the WebSocket with the cookie")
    ws.close()
    p.stop()

    # Over TLS: the page and the API by HTTPS only, the cookie for HTTPS only.
    cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1"], check=True,
                   capture_output=True)
    t = Station(f"Password={password}\nCertificate={cert}\nKey={key}\n", "tls")
    wait_for(5, lambda: "web console: https://127.0.0.1:" in read(t.log), "https")
    status, resp, r = t.ask("POST", "/api/login", {"password": "s3cret"}, tls=True)
    cookie = resp.getheader("Set-Cookie") or ""
    check(status == 200 and "; Secure" in cookie, f"login over TLS: {status} {cookie}")
    status, _, r = t.ask("POST", "/api/stop", {}, {"Cookie": cookie.split(";")[0]}, tls=True)
    check(status == 200, f"stop over TLS: {status} {r}")
    try:
        t.ask("GET", "/api/state")
        check(False, "plain HTTP answered on the TLS port")
    except (ConnectionError, http.client.HTTPException, OSError):
        pass

    # SIGHUP: a certificate renewed in place is served from then on; one
    # that cannot serve is not taken, and the console goes on.
    def served():
        with socket.create_connection(("127.0.0.1", t.port), timeout=5) as raw:
            with ssl._create_unverified_context().wrap_socket(raw) as tls:
                return tls.getpeercert(binary_form=True)
    first = served()
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "3", "-subj", "/CN=renewed"], check=True,
                   capture_output=True)
    t.rotd.send_signal(signal.SIGHUP)
    wait_for(5, lambda: served() != first, "the renewed certificate served")
    renewed = served()
    with open(t.ini) as f:
        ini = f.read()
    with open(t.ini, "w") as f:  # a key where the certificate goes
        f.write(ini.replace(f"Certificate={cert}", f"Certificate={key}"))
    t.rotd.send_signal(signal.SIGHUP)
    wait_for(5, lambda: re.search(r"kept the running web console on 127\.0\.0\.1 port \d+: "
                                  r".*:\d+: \[Web\] Certificate, Key:", read(t.log)),
             "the certificate that cannot serve refused")
    check(served() == renewed, "the console after a certificate that cannot serve")
    t.stop()
    ini = os.path.join(work, "badcert.ini")
    with open(ini, "w") as f:
        f.write(f"[Options]\nSelected port=/dev/null\n[Rotctld]\nPort=0\n[Web]\nPort={free_port()}\n"
                f"Certificate={key}\nKey={key}\n")
    run = subprocess.run([BIN + "/kt90rotd", "--config", ini], capture_output=True, text=True,
                         timeout=20)
    check(run.returncode == 2 and "no PEM certificate" in run.stdout + run.stderr,
          f"a key given as the certificate: {run.returncode} {run.stdout}{run.stderr}")

    # Beyond loopback: only with Allow and a password; a peer outside Allow
    # is not served.
    own = None
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
            u.connect(("192.0.2.1", 9))  # no packet is sent
            own = u.getsockname()[0]
    except OSError:
        pass
    a = Station(f"Bind=0.0.0.0\nAllow=198.51.100.0/24\nPassword={password}\n", "allow")
    wait_for(5, lambda: "web console: http://0.0.0.0:" in read(a.log), "listening on 0.0.0.0")
    if own and not own.startswith("127."):
        try:
            status, _, r = a.ask("GET", "/api/state", host=own)
            check(False, f"a peer outside Allow ({own}) was answered: {status}")
        except (ConnectionError, http.client.HTTPException, OSError):
            pass
        wait_for(5, lambda: f"browser {own} refused: not in [Web] Allow" in read(a.log),
                 "the refusal in the log")
    else:
        print("no address beyond loopback here: web_outside_allow tries a peer outside Allow in a namespace")
    # SIGHUP: settings that would not start are not taken (the console goes
    # on); without the password the console goes back to loopback at once.
    def sighup(text, said):
        with open(a.ini) as f:
            ini = f.read()
        with open(a.ini, "w") as f:
            f.write(re.sub(r"\[Web\].*", "[Web]\n" + f"Port={a.port}\n" + text, ini, flags=re.S))
        before = read(a.log).count(said)
        a.rotd.send_signal(signal.SIGHUP)
        wait_for(5, lambda: read(a.log).count(said) > before, said)
    sighup(f"Bind=0.0.0.0\nAllow=198.51.100.1/24\nPassword={password}\n",
           "[Web] Allow: 198.51.100.1/24: host bits set")
    check(re.search(r"kept the running web console on \S+ port \d+: .*\[Web\] Allow: "
                    r"198\.51\.100\.1/24", read(a.log)), "the reload's log says what is kept")
    check(a.ask("GET", "/api/state")[0] == 401, "the console after settings not taken")
    sighup("Bind=0.0.0.0\nAllow=198.51.100.0/24\n", f"web console: http://127.0.0.1:{a.port}/")
    if own and not own.startswith("127."):
        try:
            a.ask("GET", "/api/state", host=own)
            check(False, "the console still answers beyond loopback without its password")
        except (ConnectionError, http.client.HTTPException, OSError):
            pass
    check(a.ask("GET", "/api/state")[0] == 200, "the console on loopback without a password")
    a.stop()
    n = Station("Bind=0.0.0.0\n", "noallow")
    wait_for(5, lambda: "web console: http://127.0.0.1:" in read(n.log), "loopback")
    check("needs Allow (the client networks) and Password" in read(n.log), read(n.log))
    n.stop()


run(main)
