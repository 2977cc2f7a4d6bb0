#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""kt90rotd against the simulator through a proxy that cuts, mutes, slows and
garbles the link, and restarts the simulator, one fault every 30 s, while
three clients use the rotator server: one polls p every 500 ms, one sends
targets (P), moves (M, then S) and leaves some moves running, one connects
and closes. Every frame the simulator receives is stamped as it arrives.

  bench/transitions.py BIN_DIR [--seconds N]

Counts, each with a target of 0:
  late targets    a set-position frame that arrived more than its bound
                  (the time-out plus a 12-byte reply's wire time at 600 Bd,
                  and 100 ms of slack) after its P was sent, or one whose P
                  was refused
  inherited jogs  a new connection whose first frame did not end a jog the
                  controller was still running when it came
  false RPRT 0    a P, M or S answered RPRT 0 whose frame never arrived
  false positions a p answer that matches no position the controller
                  reported within the last three poll cycles
and kt90rotd's resident memory and open descriptors over the run.
"""
import argparse
import os
import random
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROXY = os.path.join(HERE, "..", "tests", "support", "linkproxy.py")
POLL_MS, TIMEOUT_MS = 250, 500
BOUND_S = (TIMEOUT_MS + 200) / 1000.0  # the link's queue bound
WINDOW_S = 3 * (POLL_MS / 1000.0 + 2 * BOUND_S)  # three poll cycles at their longest
FAULTS = ["cut", "mute", "slow 150", "garbage", "restart"]


class Controller:
    """kt90sim, its frames stamped as they arrive; restartable on one port."""

    def __init__(self, bindir):
        self.bindir = bindir
        self.lock = threading.Lock()
        self.frames = []  # (time, text)
        self.positions = []  # (time, az, el)
        self.connects = []  # (time, index of the next frame)
        self.port = 0
        self.proc = None
        self.start()

    def start(self):
        self.proc = subprocess.Popen(
            [os.path.join(self.bindir, "kt90sim"), "--tcp", f"127.0.0.1:{self.port}", "--speed", "10"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        first = self.proc.stdout.readline()
        self.port = int(re.search(r":(\d+)", first).group(1))
        threading.Thread(target=self.read, args=(self.proc,), daemon=True).start()

    def restart(self):
        self.proc.terminate()
        self.proc.wait()
        with self.lock:
            self.frames.append((time.monotonic(), "restart"))
        self.start()

    def read(self, proc):
        for line in proc.stdout:
            now = time.monotonic()
            with self.lock:
                if line.startswith("client connected"):
                    self.connects.append((now, len(self.frames)))
                elif line.startswith("<- "):
                    self.frames.append((now, line.split("  ", 1)[-1].strip()))
                elif line.startswith("-> ") and "position M1" in line:
                    m = re.search(r"position M1 (-?[0-9.]+) M2 (-?[0-9.]+)", line)
                    self.positions.append((now, float(m.group(1)), float(m.group(2))))


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=15)
        self.buf = b""

    def ask(self, line, lines=1):
        self.sock.sendall(line.encode() + b"\n")
        while self.buf.count(b"\n") < lines:
            data = self.sock.recv(4096)
            if not data:
                raise ConnectionError("closed")
            self.buf += data
        parts = self.buf.split(b"\n")
        answer, self.buf = parts[:lines], b"\n".join(parts[lines:])
        return [a.decode() for a in answer]

    def close(self):
        self.sock.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bindir")
    ap.add_argument("--seconds", type=int, default=600)
    args = ap.parse_args()
    work = tempfile.mkdtemp()
    ctl = Controller(args.bindir)
    control = os.path.join(work, "proxy")
    proxy = subprocess.Popen([sys.executable, PROXY, "--to", f"127.0.0.1:{ctl.port}", "--control", control],
                             stdout=subprocess.PIPE, text=True)
    proxy_port = int(re.search(r":(\d+)", proxy.stdout.readline()).group(1))

    def proxy_say(cmd):
        s = socket.socket(socket.AF_UNIX)
        s.connect(control)
        s.sendall(cmd.encode() + b"\n")
        s.recv(64)
        s.close()

    ini = os.path.join(work, "station.ini")
    with open(ini, "w") as f:
        f.write(f"[Options]\nPooling (ms)={POLL_MS}\nTimeout (ms)={TIMEOUT_MS}\nReconnect (s)=1\n"
                "[Rotctld]\nPort=0\n")
    log = open(os.path.join(work, "rotd.log"), "w+")
    rotd = subprocess.Popen([os.path.join(args.bindir, "kt90rotd"), "--config", ini, "--tcp",
                             f"127.0.0.1:{proxy_port}"], stdout=log, stderr=subprocess.STDOUT)
    rot_port = None
    for _ in range(200):
        log.seek(0)
        m = re.search(r"rotctld: 127\.0\.0\.1:(\d+)", log.read())
        if m and "configuration read" in open(log.name).read():
            rot_port = int(m.group(1))
            break
        time.sleep(0.05)
    if rot_port is None:
        print("kt90rotd did not come up", file=sys.stderr)
        return 1

    stop = threading.Event()
    asked = []  # (time sent, time answered, kind, frame text, answer)
    polls = []  # (time answered, az, el)
    lock = threading.Lock()

    def poll_loop():
        while not stop.is_set():
            try:
                c = Client(rot_port)
                while not stop.is_set():
                    c.sock.sendall(b"p\n")
                    lines = []
                    while True:
                        while b"\n" not in c.buf:
                            data = c.sock.recv(4096)
                            if not data:
                                raise ConnectionError("closed")
                            c.buf += data
                        line, c.buf = c.buf.split(b"\n", 1)
                        lines.append(line.decode())
                        if lines[0].startswith("RPRT") or len(lines) == 2:
                            break
                    if len(lines) == 2:
                        with lock:
                            polls.append((time.monotonic(), float(lines[0]), float(lines[1])))
                    stop.wait(0.5)
            except (OSError, ConnectionError, ValueError):
                stop.wait(0.2)

    def mover():
        rnd = random.Random(1)
        while not stop.is_set():
            try:
                c = Client(rot_port)
                while not stop.is_set():
                    what = rnd.random()
                    if what < 0.5:
                        az = rnd.randint(0, 3599) / 10.0
                        el = rnd.randint(0, 900) / 10.0
                        # Any turn of the azimuth the motor's range holds: the
                        # server sends the one nearest the antenna (Use overlap).
                        frame = tuple("set position %04d %04d" % (round((a + 360) * 10),
                                                                  round((el + 360) * 10))
                                      for a in (az - 360, az, az + 360) if -180 <= a <= 540)
                        t = time.monotonic()
                        a = c.ask(f"P {az:.1f} {el:.1f}")[0]
                        with lock:
                            asked.append((t, time.monotonic(), "P", frame, a))
                    else:
                        d = rnd.choice([2, 4, 8, 16])
                        mask = {2: 4, 4: 8, 8: 1, 16: 2}[d]
                        t = time.monotonic()
                        a = c.ask(f"M {d} 50")[0]
                        with lock:
                            asked.append((t, time.monotonic(), "M", f"jog mask {mask}", a))
                        stop.wait(rnd.uniform(0.3, 1.5))
                        if rnd.random() < 0.2:
                            break  # leaves with its move running
                        t = time.monotonic()
                        a = c.ask("S")[0]
                        with lock:
                            asked.append((t, time.monotonic(), "S", "stop", a))
                    stop.wait(rnd.uniform(0.2, 1.0))
                c.close()
            except (OSError, ConnectionError):
                stop.wait(0.2)

    def churn():
        while not stop.is_set():
            try:
                socket.create_connection(("127.0.0.1", rot_port), timeout=2).close()
            except OSError:
                pass
            stop.wait(0.2)

    samples = []

    def sample():
        with open(f"/proc/{rotd.pid}/status") as f:
            rss = int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))
        samples.append((time.monotonic(), rss, len(os.listdir(f"/proc/{rotd.pid}/fd"))))

    threads = [threading.Thread(target=t, daemon=True) for t in (poll_loop, mover, churn)]
    for t in threads:
        t.start()
    begin = time.monotonic()
    period = 0
    faults_run = {}
    while time.monotonic() - begin < args.seconds:
        fault = FAULTS[period % len(FAULTS)]
        faults_run[fault] = faults_run.get(fault, 0) + 1
        if fault == "restart":
            ctl.restart()
        else:
            proxy_say(fault)
        stop.wait(10)
        proxy_say("pass")
        end = begin + 30 * (period + 1)
        while time.monotonic() < min(end, begin + args.seconds):
            sample()
            stop.wait(min(5, max(0.0, end - time.monotonic())))
        period += 1
    proxy_say("pass")
    time.sleep(3)  # the frames of the last answers arrive
    stop.set()
    for t in threads:
        t.join(timeout=20)
    sample()

    with ctl.lock:
        frames = list(ctl.frames)
        positions = list(ctl.positions)
        connects = list(ctl.connects)

    # Late or refused targets: every arrival of a set-position frame is
    # matched to the P that asked for it.
    late = 0
    refused_arrived = 0
    unproven = 0
    arrivals = {}
    for t, text in frames:
        arrivals.setdefault(text, []).append(t)
    for sent, answered, kind, frame, answer in asked:
        texts = frame if isinstance(frame, tuple) else (frame,)
        times = [t for text in texts for t in arrivals.get(text, []) if t >= sent - 0.01]
        mine = [t for t in times if t <= answered + 0.05]
        if kind == "P":
            if answer != "RPRT 0" and mine:
                refused_arrived += 1
            if mine and min(mine) - sent > BOUND_S + 0.1:
                late += 1
        if answer == "RPRT 0" and not mine:
            unproven += 1

    # Jogs inherited by a new connection.
    inherited = 0
    for t, index in connects:
        running = False
        for _, text in frames[:index]:
            if text == "restart":
                running = False
            elif text.startswith("jog mask"):
                running = text != "jog mask 0"
            elif text == "stop" or text.startswith("set position"):
                running = False
        first = next((text for _, text in frames[index:index + 1]), None)
        if running and first not in ("stop", "jog mask 0"):
            inherited += 1

    # Positions the controller did not report lately.
    false_positions = 0
    for t, az, el in polls:
        # (With Use overlap the server reads the azimuth in the client's own
        # turn: 370 on the motor is 10 to it.)
        if not any(t - WINDOW_S <= pt <= t and abs((paz - az + 180) % 360 - 180) < 0.051
                   and abs(pel - el) < 0.051 for pt, paz, pel in positions):
            false_positions += 1

    rotd.send_signal(signal.SIGTERM)
    rotd.wait(timeout=10)
    proxy.terminate()
    ctl.proc.terminate()

    answers = {}
    for _, _, kind, _, answer in asked:
        answers.setdefault(kind, {}).setdefault(answer, 0)
        answers[kind][answer] += 1
    warm = [s for s in samples if s[0] - begin >= 60] or samples
    print(f"{args.seconds} s, faults: " + ", ".join(f"{k} ×{v}" for k, v in faults_run.items()))
    print()
    print("| measure | count | target |")
    print("|---|---|---|")
    print(f"| set-position frames later than their bound ({BOUND_S * 1000:.0f} ms + 100 ms) after their P | {late} | 0 |")
    print(f"| set-position frames whose P was refused | {refused_arrived} | 0 |")
    print(f"| new connections that inherited a running jog | {inherited} of {len(connects)} | 0 |")
    print(f"| RPRT 0 answers whose frame never reached the controller | {unproven} | 0 |")
    print(f"| p answers the controller did not report in the last {WINDOW_S:.1f} s | {false_positions} of {len(polls)} | 0 |")
    print(f"| kt90rotd resident memory, after the first minute → end | {warm[0][1]} → {samples[-1][1]} KiB | flat |")
    print(f"| kt90rotd open descriptors, after the first minute → end | {warm[0][2]} → {samples[-1][2]} | flat |")
    print()
    print("answers: " + "; ".join(f"{k}: " + ", ".join(f"{a} ×{n}" for a, n in sorted(v.items()))
                                  for k, v in sorted(answers.items())))
    bad = late + refused_arrived + inherited + unproven + false_positions
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
