#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""kt90rotd on a real mosquitto broker started here on loopback, one
listener plain and one TLS (openssl-made authority and certificate), read
by a subscriber as Home Assistant reads (python3-paho-mqtt):

- discovery: every entity's config carries what Home Assistant requires of
  its type, all on one device; commands off, the numbers' and buttons'
  configs are empty; "homeassistant/status online" brings them again;
- state retained, availability online, and offline once the station is
  killed (the broker's last will);
- commands reach the simulator only when [MQTT] Commands=1, never while
  the link is down (nor after it is back), each answered on PREFIX/result;
- a broker restarted under a running station is found again, and one that
  was not there when the station started is found once it comes.
Usage: mqtt_test.py BIN_DIR"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "web"))
from webstation import (BIN, check, failures, free_port, procs, read, start_proxy,  # noqa: E402
                        start_sim, tell_proxy, wait_for, work)
import paho.mqtt.client as mqtt  # noqa: E402

# The authority, and the broker's certificate for 127.0.0.1.
def openssl(*args):
    subprocess.run(["openssl", *args], cwd=work, check=True, capture_output=True)


openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
        "-days", "2", "-subj", "/CN=kt90 test authority")
openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "broker.key", "-out", "broker.csr",
        "-subj", "/CN=127.0.0.1")
with open(os.path.join(work, "san.cnf"), "w") as f:
    f.write("subjectAltName=IP:127.0.0.1\n")
openssl("x509", "-req", "-in", "broker.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "broker.pem", "-days", "2", "-extfile", "san.cnf")

# The broker lives in /usr/sbin, which an ordinary user's PATH may lack.
MOSQUITTO = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
PLAIN, TLS = free_port(), free_port()
conf = os.path.join(work, "broker.conf")
with open(conf, "w") as f:
    # Run as root, the broker would drop to its own user, who cannot read here.
    f.write(("user root\n" if os.geteuid() == 0 else "") +
            f"per_listener_settings false\nallow_anonymous true\npersistence false\n"
            f"listener {PLAIN} 127.0.0.1\n"
            f"listener {TLS} 127.0.0.1\ncafile {work}/ca.pem\ncertfile {work}/broker.pem\n"
            f"keyfile {work}/broker.key\n")
broker_log = os.path.join(work, "broker.log")


def start_broker():
    b = subprocess.Popen([MOSQUITTO, "-c", conf, "-v"], stdout=open(broker_log, "a"),
                         stderr=subprocess.STDOUT)
    procs.append(b)
    wait_for(10, lambda: read(broker_log).count("Opening ipv4 listen socket on port "
                                                f"{TLS}") > start_broker.count, "the broker")
    start_broker.count += 1
    return b


start_broker.count = 0
broker = start_broker()


class Subscriber:
    """Every message of every topic, as (topic, payload), and the last of each."""

    def __init__(self):
        self.messages, self.last, self.lock = [], {}, threading.Lock()
        self.c = mqtt.Client(client_id="ha-like", clean_session=True)
        self.c.on_connect = lambda c, u, f, rc: c.subscribe("#")
        self.c.on_message = self.on_message
        self.c.connect("127.0.0.1", PLAIN)
        self.c.loop_start()

    def on_message(self, c, u, m):
        with self.lock:
            self.messages.append((m.topic, m.payload))
            self.last[m.topic] = m.payload

    def get(self, topic):
        with self.lock:
            return self.last.get(topic)

    def count(self, topic):
        with self.lock:
            return sum(1 for t, _ in self.messages if t == topic)

    def publish(self, topic, payload):
        self.c.publish(topic, payload, qos=1).wait_for_publish()


class Station:
    def __init__(self, name, mqtt_lines, proxy=False):
        self.sim_log = os.path.join(work, name + "-sim.log")
        self.log = os.path.join(work, name + "-rotd.log")
        self.sim, port = start_sim(self.sim_log)
        self.control = None
        if proxy:
            self.control, port = start_proxy(name, port)
        self.ini = os.path.join(work, name + ".ini")
        with open(self.ini, "w") as f:
            f.write(f"[Options]\nConnect via=ETH (RJ45)\nHOST IP=127.0.0.1\nHOST PORT={port}\n"
                    "Reconnect (s)=1\n[Rotctld]\nEnabled=0\n[Web]\nPort=0\n[MQTT]\n" + mqtt_lines)
        self.rotd = subprocess.Popen([BIN + "/kt90rotd", "--config", self.ini],
                                     stdout=open(self.log, "w"), stderr=subprocess.STDOUT)
        procs.append(self.rotd)
        wait_for(10, lambda: "configuration read" in read(self.log), f"{name}'s link")

    def frames(self):
        return re.findall(r"^<- .*  (set position .*|stop)$", read(self.sim_log), re.M)


# What Home Assistant requires of each type's config (besides name and
# the device that groups them).
REQUIRED = {"sensor": {"state_topic"}, "binary_sensor": {"state_topic"},
            "number": {"command_topic"}, "button": {"command_topic"}}


def configs(sub, node):
    found = {}
    with sub.lock:
        for topic, payload in sub.last.items():
            m = re.fullmatch(rf"homeassistant/(\w+)/{node}/(\w+)/config", topic)
            if m:
                found[(m.group(1), m.group(2))] = payload
    return found


sub = Subscriber()
try:
    # Settings it cannot honour: said by --check, and the station does not start on them.
    bad = os.path.join(work, "bad.ini")
    with open(bad, "w") as f:
        f.write("[MQTT]\nHost=127.0.0.1\nCA file=missing.pem\nTopic=a/#\n")
    out = subprocess.run([BIN + "/kt90rotd", "--check", "--config", bad], capture_output=True,
                         text=True, timeout=20)
    check(out.returncode == 2 and "bad.ini:3: [MQTT] CA file: " in out.stdout
          and "[MQTT] Topic: \"a/#\" holds a wildcard" in out.stdout,
          f"--check refuses them: {out.stdout}")
    out = subprocess.run([BIN + "/kt90rotd", "--config", bad], capture_output=True, text=True,
                         timeout=20)
    check(out.returncode == 2 and "kt90rotd does not start" in out.stderr + out.stdout,
          f"the station does not start on them: {out.returncode} {out.stderr}")

    # A: state only, on the plain listener, its prefix the default one.
    a = Station("alpha", f"Host=127.0.0.1\nPort={PLAIN}\n")
    prefix = "kt90/" + os.uname().nodename.split(".")[0] + "/alpha"
    node = re.sub(r"[^A-Za-z0-9_-]", "_", prefix)
    wait_for(10, lambda: sub.get(prefix + "/availability") == b"online", "A online")
    wait_for(10, lambda: len(configs(sub, node)) == 8, "A's eight discovery configs")
    for (kind, obj), payload in configs(sub, node).items():
        if kind in ("number", "button"):
            check(payload == b"", f"commands off: {kind} {obj} removed ({payload[:60]})")
            continue
        c = json.loads(payload)
        check(REQUIRED[kind] <= c.keys(), f"{kind} {obj} lacks {REQUIRED[kind] - c.keys()}")
        check(c["device"]["identifiers"] == [node] and c.get("unique_id"),
              f"{kind} {obj} on the one device: {c.get('device')}")
        check(c["availability_topic"] == prefix + "/availability", f"{obj}'s availability")
    wait_for(10, lambda: (sub.get(prefix + "/state") or b"").startswith(b'{"az":0'),
             "A's state with the reading")
    state = json.loads(sub.get(prefix + "/state"))
    check(state["link"] == "ready" and state["current"] is True, f"A's state: {state}")
    # Commands off: a go-to over MQTT moves nothing.
    sub.publish(prefix + "/set/azimuth", "45")
    sub.publish(prefix + "/command", '{"cmd": "goto", "az": 45, "el": 10}')
    # Home Assistant came back: the configs again.
    before = sub.count(f"homeassistant/sensor/{node}/azimuth/config")
    sub.publish("homeassistant/status", "online")
    wait_for(10, lambda: sub.count(f"homeassistant/sensor/{node}/azimuth/config") > before,
             "the configs again after homeassistant/status online")
    check(a.frames() == [], f"commands off: nothing at A's simulator: {a.frames()}")

    # B: commands on, over TLS, its own prefix, through a proxy to cut its link.
    b = Station("bravo", f"Host=127.0.0.1\nPort={TLS}\nCA file=ca.pem\nTopic=shack/bravo/\n"
                "Commands=1\n", proxy=True)
    wait_for(10, lambda: sub.get("shack/bravo/availability") == b"online", "B online over TLS")
    wait_for(10, lambda: (configs(sub, "shack_bravo").get(("number", "target_azimuth")) or b"")
             .find(b'"max":540') >= 0, "B's azimuth number bounded by the motor's limits")
    for (kind, obj), payload in configs(sub, "shack_bravo").items():
        c = json.loads(payload)
        check(REQUIRED[kind] <= c.keys(), f"B's {kind} {obj} lacks {REQUIRED[kind] - c.keys()}")
    az = json.loads(configs(sub, "shack_bravo")[("number", "target_azimuth")])
    check((az["min"], az["max"], az["command_topic"]) == (-180, 540, "shack/bravo/set/azimuth"),
          f"B's azimuth number: {az}")
    wait_for(10, lambda: (sub.get("shack/bravo/state") or b"").startswith(b'{"az":0'),
             "B's state with the reading")
    sub.publish("shack/bravo/set/azimuth", "45")
    wait_for(10, lambda: "set position 4050 3600" in b.frames(), "B's go-to at its simulator")
    wait_for(5, lambda: sub.get("shack/bravo/result") == b'{"command":"goto","ok":true}',
             "the go-to answered")
    sub.publish("shack/bravo/set/stop", "PRESS")
    wait_for(5, lambda: b.frames()[-1:] == ["stop"], "B's stop at its simulator")
    for bad, why in ((b"{", "a command is a JSON object"), (b'{"cmd":"jog"}', "no such command"),
                     (b"x" * 2000, "longer than 1024 bytes")):
        sub.publish("shack/bravo/command", bad)
        wait_for(5, lambda: why.encode() in (sub.get("shack/bravo/result") or b""),
                 f"refused: {why}")
    # The link down: refused, and nothing of it once the link is back.
    frames = len(b.frames())
    tell_proxy(b.control, "cut")
    wait_for(10, lambda: "lost the controller" in read(b.log), "B's link lost")
    sub.publish("shack/bravo/set/azimuth", "90")
    wait_for(5, lambda: b'"ok":false' in (sub.get("shack/bravo/result") or b""),
             "a go-to refused with the link down")
    tell_proxy(b.control, "pass")
    wait_for(15, lambda: read(b.log).count("configuration read") >= 2, "B's link back")
    polls = read(b.sim_log).count("status")
    wait_for(10, lambda: read(b.sim_log).count("status") >= polls + 5, "five polls on")
    check(b.frames()[frames:] == [], f"nothing sent late: {b.frames()[frames:]}")

    # The broker restarted under running stations: both found it again.
    broker.terminate()
    broker.wait(10)
    wait_for(10, lambda: "no MQTT broker" in read(a.log), "A says the broker is gone")
    # One started while there is no broker finds it once it comes.
    c = Station("charlie", f"Host=127.0.0.1\nPort={PLAIN}\nTopic=shack/charlie\n")
    wait_for(10, lambda: "no MQTT broker" in read(c.log), "C says there is no broker")
    broker = start_broker()
    sub.c.reconnect()
    wait_for(30, lambda: sub.get(prefix + "/availability") == b"online"
             and sub.get("shack/bravo/availability") == b"online"
             and sub.get("shack/charlie/availability") == b"online", "all three online")

    # Killed: the broker's last will says offline.
    a.rotd.send_signal(signal.SIGKILL)
    wait_for(10, lambda: sub.get(prefix + "/availability") == b"offline", "A offline once killed")
    # Stopped: says offline itself.
    b.rotd.terminate()
    wait_for(10, lambda: sub.get("shack/bravo/availability") == b"offline", "B offline once stopped")
finally:
    sub.c.loop_stop()
    for p in procs:
        p.terminate()
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
    if failures:
        for name in ("alpha-rotd.log", "bravo-rotd.log", "broker.log"):
            print(name, read(os.path.join(work, name))[-2000:], file=sys.stderr)
    print(f"{len(failures)} wrong")
sys.exit(1 if failures else 0)
