#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""kt90rotd on a real mosquitto broker: how long after the poll that
brings a new reading a subscriber has the state, and what MQTT with both
UDP rotor protocols costs the station in memory and CPU.

  bench/mqtt.py BIN_DIR [SECONDS]

The latency: the simulator turns at 6°/s; every position reply it writes
is stamped as it reaches its log (read each millisecond), every state
message as the subscriber gets it; a state's latency is the time from the
reply with its azimuth to its arrival, the median over SECONDS (60). The
cost: two stations on their own simulators, polling every 200 ms, one
without and one with [MQTT] (a subscriber reading) and [N1MM] and
[PstRotator] on, idle for SECONDS after a minute to settle: resident
memory at the end, CPU time over the window."""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import paho.mqtt.client as mqtt

BIN = sys.argv[1]
SECONDS = int(sys.argv[2]) if len(sys.argv) > 2 else 60
work = tempfile.mkdtemp()
procs = []


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(deadline, cond):
    end = time.monotonic() + deadline
    while not cond():
        if time.monotonic() > end:
            raise SystemExit("timed out")
        time.sleep(0.01)


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


# The broker lives in /usr/sbin, which an ordinary user's PATH may lack.
MOSQUITTO = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
BROKER = free_port()
with open(os.path.join(work, "broker.conf"), "w") as f:
    f.write(("user root\n" if os.geteuid() == 0 else "") +
            f"listener {BROKER} 127.0.0.1\nallow_anonymous true\npersistence false\n")
procs.append(subprocess.Popen([MOSQUITTO, "-c", os.path.join(work, "broker.conf")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
time.sleep(0.3)


def station(name, extra, sim_args=()):
    sim_log = os.path.join(work, name + "-sim.log")
    procs.append(subprocess.Popen([BIN + "/kt90sim", "--tcp", "127.0.0.1:0", *sim_args],
                                  stdout=open(sim_log, "w"), stderr=subprocess.STDOUT))
    wait_for(10, lambda: "listening on" in read(sim_log))
    port = re.search(r"listening on 127\.0\.0\.1:(\d+)", read(sim_log)).group(1)
    ini = os.path.join(work, name + ".ini")
    with open(ini, "w") as f:
        f.write(f"[Options]\nConnect via=ETH (RJ45)\nHOST IP=127.0.0.1\nHOST PORT={port}\n"
                "Pooling (ms)=200\n[Rotctld]\nEnabled=0\n[Web]\nPort=0\n" + extra)
    log = os.path.join(work, name + "-rotd.log")
    p = subprocess.Popen([BIN + "/kt90rotd", "--config", ini], stdout=open(log, "w"),
                         stderr=subprocess.STDOUT)
    procs.append(p)
    wait_for(10, lambda: "configuration read" in read(log))
    return p, sim_log


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


try:
    # Latency: a station on a simulator that runs a long way.
    p, sim_log = station("latency", f"[MQTT]\nHost=127.0.0.1\nPort={BROKER}\nTopic=bench/lat\n"
                         "Commands=1\n")
    replies = {}  # azimuth -> when its first reply reached the log
    done = threading.Event()

    def tail():
        with open(sim_log, errors="replace") as f:
            buf = ""
            while not done.is_set():
                chunk = f.read()
                if not chunk:
                    time.sleep(0.001)
                    continue
                now = time.monotonic()
                buf += chunk
                *lines, buf = buf.split("\n")
                for line in lines:
                    m = re.search(r"-> .*position M1 (-?[\d.]+) M2", line)
                    if m:
                        replies.setdefault(round(float(m.group(1)), 1), now)

    threading.Thread(target=tail, daemon=True).start()
    latencies = []

    def on_message(c, u, m):
        now = time.monotonic()
        az = json.loads(m.payload).get("az")
        if az is not None and round(az, 1) in replies:
            latencies.append((now - replies[round(az, 1)]) * 1000)

    sub = mqtt.Client(client_id="bench")
    sub.on_connect = lambda c, u, f, rc: c.subscribe("bench/lat/state")
    sub.on_message = on_message
    sub.connect("127.0.0.1", BROKER)
    sub.loop_start()
    time.sleep(1)
    # Back and forth across the whole range while the window lasts.
    end = time.monotonic() + SECONDS
    target = 530
    while time.monotonic() < end:
        sub.publish("bench/lat/command", json.dumps({"cmd": "goto", "az": target, "el": 0}),
                    qos=1).wait_for_publish()
        leg_end = min(end, time.monotonic() + 700 / 6)
        while time.monotonic() < leg_end:
            time.sleep(0.2)
        target = -170 if target > 0 else 530
    done.set()
    sub.loop_stop()
    firsts = sorted(latencies)
    print("| figure | value | target |")
    print("|---|---|---|")
    print(f"| reply to subscriber, median (ms) | {statistics.median(firsts):.1f} | ≤ 50 |")
    print(f"| reply to subscriber, 95th percentile (ms) | "
          f"{sorted(firsts)[int(len(firsts) * 0.95) - 1]:.1f} | |")
    print(f"| states measured | {len(firsts)} | |")

    # Cost: the same station without and with the three.
    plain, _ = station("plain", "")
    udp1, udp2 = free_port(), free_port()
    full, _ = station("full", f"[MQTT]\nHost=127.0.0.1\nPort={BROKER}\nTopic=bench/full\n"
                      f"[N1MM]\nPort={udp1}\n[PstRotator]\nPort={udp2}\n")
    time.sleep(min(60, SECONDS))
    start = {p.pid: cpu_seconds(p.pid) for p in (plain, full)}
    t0 = time.monotonic()
    time.sleep(SECONDS)
    span = time.monotonic() - t0
    cpu = {p.pid: (cpu_seconds(p.pid) - start[p.pid]) / span * 100 for p in (plain, full)}
    rss = {p.pid: rss_kib(p.pid) for p in (plain, full)}
    print(f"| resident memory without / with (MiB) | {rss[plain.pid] / 1024:.1f} / "
          f"{rss[full.pid] / 1024:.1f} | |")
    print(f"| memory MQTT and UDP add (MiB) | {(rss[full.pid] - rss[plain.pid]) / 1024:.2f} | "
          f"≤ 2 |")
    print(f"| CPU without / with (% of a core) | {cpu[plain.pid]:.3f} / {cpu[full.pid]:.3f} | |")
    print(f"| CPU MQTT and UDP add (% of a core) | {cpu[full.pid] - cpu[plain.pid]:.3f} | ≤ 0.1 |")
finally:
    for p in procs:
        p.terminate()
        p.wait(10)
