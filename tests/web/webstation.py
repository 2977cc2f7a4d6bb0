# SPDX-License-Identifier: GPL-3.0-or-later
"""What the web console's tests share: kt90rotd on the simulator (a Station,
with a proxy between them when asked), checks that collect failures, waits
with a deadline, and the run that ends every process and prints the logs of
a failed test. BIN_DIR is the test's first argument."""
import http.client
import json
import os
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

BIN = sys.argv[1]
work = tempfile.mkdtemp()
procs = []
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def wait_for(deadline, cond, what):
    end = time.monotonic() + deadline
    while not cond():
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for: " + what)
        time.sleep(0.05)


def password_hash(password):
    """What kt90rotd --hash-password makes of a password, for [Web] Password."""
    out = subprocess.run([BIN + "/kt90rotd", "--hash-password"], input=password + "\n",
                         capture_output=True, text=True, check=True).stdout
    return re.search(r"Password=(\S+)", out).group(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def start_sim(log, sim_args=(), into=None):
    """kt90sim on a free loopback port, its output in `log`: (the process,
    its port); the process joins `into` (else the processes every test here
    ends)."""
    sim = subprocess.Popen([BIN + "/kt90sim", "--tcp", "127.0.0.1:0", *sim_args],
                           stdout=open(log, "w"), stderr=subprocess.STDOUT)
    (procs if into is None else into).append(sim)
    wait_for(10, lambda: "listening on" in read(log), "the simulator")
    return sim, re.search(r"listening on 127\.0\.0\.1:(\d+)", read(log)).group(1)


def start_proxy(name, sim_port, into=None):
    """tests/support/linkproxy.py in front of the simulator's port: (its
    control socket, the port to connect to); the process joins `into` (else
    the processes every test here ends)."""
    control = os.path.join(work, name + "-proxy")
    proxy_log = os.path.join(work, name + "-proxy.log")
    (procs if into is None else into).append(subprocess.Popen(
        [sys.executable, os.path.join(os.path.dirname(__file__), "..", "support", "linkproxy.py"),
         "--to", "127.0.0.1:" + sim_port, "--control", control],
        stdout=open(proxy_log, "w"), stderr=subprocess.STDOUT))
    wait_for(10, lambda: "listening on" in read(proxy_log), "the proxy")
    return control, re.search(r"listening on 127\.0\.0\.1:(\d+)", read(proxy_log)).group(1)


def tell_proxy(control, command):
    with socket.socket(socket.AF_UNIX) as c:
        c.connect(control)
        c.sendall(command.encode() + b"\n")
        c.recv(16)


class Station:
    def __init__(self, web_lines, name="station", args=(), proxy=False, env=None):
        self.args = list(args)
        self.env = env  # kt90rotd's environment, when not this one
        self.sim_log = os.path.join(work, name + "-sim.log")
        self.log = os.path.join(work, name + "-rotd.log")
        self.ini = os.path.join(work, name + ".ini")
        self.sim, sim_port = start_sim(self.sim_log)
        if proxy:  # between kt90rotd and the simulator, to cut the link
            self.control, sim_port = start_proxy(name, sim_port)
        self.port = free_port()
        with open(self.ini, "w") as f:
            f.write("[Options]\nPooling (ms)=200\nTimeout (ms)=300\nReconnect (s)=1\n"
                    "[Rotctld]\nPort=0\nPark azimuth=20\nPark elevation=5\n"
                    f"[Web]\nPort={self.port}\n" + web_lines)
        self.start(sim_port)

    def start(self, sim_port=None):
        self.sim_port = sim_port or self.sim_port
        self.rotd = subprocess.Popen(
            [BIN + "/kt90rotd", "--config", self.ini, "--tcp", "127.0.0.1:" + self.sim_port]
            + self.args,
            stdout=open(self.log, "a"), stderr=subprocess.STDOUT, env=self.env)
        procs.append(self.rotd)
        wait_for(10, lambda: "configuration read" in read(self.log), "kt90rotd's link")

    def frames(self, name):
        return len(re.findall(r"^<- .*  " + re.escape(name), read(self.sim_log), re.M))

    def saw(self, name, n=1, deadline=5):
        wait_for(deadline, lambda: self.frames(name) >= n, f"{n} x {name!r} at the simulator")

    def ask(self, method, path, body=None, headers=None, host="127.0.0.1", tls=False):
        c = (http.client.HTTPSConnection(host, self.port, timeout=10,
                                         context=ssl._create_unverified_context()) if tls
             else http.client.HTTPConnection(host, self.port, timeout=10))
        data = body if isinstance(body, (bytes, str)) or body is None else json.dumps(body)
        h = {"Content-Type": "application/json"} if data is not None else {}
        h.update(headers or {})
        c.request(method, path, body=data, headers=h)
        r = c.getresponse()
        raw = r.read()
        c.close()
        try:
            answer = json.loads(raw)
        except ValueError:
            answer = raw
        return r.status, r, answer

    def proxy(self, command):
        tell_proxy(self.control, command)

    def connects(self):
        return read(self.sim_log).count("client connected")

    def since_connect(self, n):
        """The frames the simulator got after its n-th client connected."""
        return [m.group(1) for m in re.finditer(r"^<- .*  (.*)$",
                                               read(self.sim_log).split("client connected",
                                                                        n)[-1], re.M)]

    def stop(self):
        for p in (self.rotd, self.sim):
            p.terminate()
            p.wait(10)


class Holding(threading.Thread):
    """A page holding its jog: a hold every 250 ms until told to stop."""

    def __init__(self, ws):
        super().__init__(daemon=True)
        self.ws, self.done = ws, threading.Event()
        self.start()

    def run(self):
        while not self.done.wait(0.25):
            self.ws.send({"cmd": "hold"})

    def end(self):
        self.done.set()
        self.join()


def run(main):
    """Runs a test's main, then ends every process; a failure prints the logs."""
    try:
        main()
    except Exception as e:  # a wait that timed out, or a console that went away
        failures.append(repr(e))
        print("FAIL:", repr(e), file=sys.stderr)
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
        if failures:
            for f in sorted(os.listdir(work)):
                if f.endswith(".log"):
                    print(f"--- {f}\n{read(os.path.join(work, f))[-3000:]}", file=sys.stderr)
    sys.exit(1 if failures else 0)
