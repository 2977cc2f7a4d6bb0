#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The loggers' rotor datagrams on kt90rotd against the simulator: N1MM
Logger+'s rotor messages as published turn the antenna and stop it, the
heading goes back to the sender's answer port as the antenna turns;
PstRotator's commands turn each axis, stop and park, and its AZ? and EL?
are answered; a table of broken and hostile datagrams moves nothing.
Usage: udp_test.py BIN_DIR"""
import os
import re
import socket
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "web"))
from webstation import (BIN, check, failures, procs, read, start_sim, wait_for,  # noqa: E402
                        work)


def udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


N1MM, N1MM_ANSWER, PST, PST_ANSWER = udp_port(), udp_port(), udp_port(), udp_port()
sim_log, log = os.path.join(work, "sim.log"), os.path.join(work, "rotd.log")
_, sim_port = start_sim(sim_log, ("--speed", "30"))
ini = os.path.join(work, "station.ini")
with open(ini, "w") as f:
    f.write(f"[Options]\nConnect via=ETH (RJ45)\nHOST IP=127.0.0.1\nHOST PORT={sim_port}\n"
            "[Rotctld]\nEnabled=0\nPark azimuth=200\nPark elevation=10\n[Web]\nPort=0\n"
            f"[N1MM]\nPort={N1MM}\nAnswer port={N1MM_ANSWER}\n"
            f"[PstRotator]\nPort={PST}\nAnswer port={PST_ANSWER}\n")
procs.append(subprocess.Popen([BIN + "/kt90rotd", "--config", ini], stdout=open(log, "w"),
                              stderr=subprocess.STDOUT))

answers = {}
for port in (N1MM_ANSWER, PST_ANSWER):
    answers[port] = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    answers[port].bind(("127.0.0.1", port))
    answers[port].settimeout(0.05)
heard = {N1MM_ANSWER: [], PST_ANSWER: []}


def listen():
    for port, s in answers.items():
        try:
            while True:
                heard[port].append(s.recv(2048))
        except (socket.timeout, BlockingIOError):
            pass


sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)


def send(port, datagram):
    sender.sendto(datagram if isinstance(datagram, bytes) else datagram.encode(), ("127.0.0.1", port))


def frames():
    return re.findall(r"^<- .*  (set position \d+ \d+|stop)$", read(sim_log), re.M)


def angles(frame):
    """A set position's azimuth (0 ... 360: the station picks the turn) and elevation;
    none for a stop."""
    if frame == "stop":
        return None, None
    a, e = (int(v) for v in frame.split()[2:4])
    return round((a / 10 - 360) % 360, 1), e / 10 - 360


try:
    wait_for(10, lambda: "configuration read" in read(log), "the station")
    check(f"N1MM rotor messages on 127.0.0.1 port {N1MM}" in read(log), "the log says N1MM listens")
    wait_for(5, lambda: "status" in read(sim_log), "a reading")
    # N1MM: as published, then with a rotor's name, an offset and the prolog.
    send(N1MM, "<N1MMRotor><goazi>20.0</goazi><offset>0.0</offset>"
               "<bidirectional>0</bidirectional></N1MMRotor>")
    wait_for(5, lambda: frames() and angles(frames()[-1]) == (20, 0), "N1MM's go-to at 20")

    def heading(value):
        listen()
        return any(f"<heading>{value}</heading>".encode() in m for m in heard[N1MM_ANSWER])

    wait_for(10, lambda: heading("20.0"), "the heading 20.0 back to N1MM's answer port")
    check(len(heard[N1MM_ANSWER]) >= 2, f"headings as the antenna turned: {heard[N1MM_ANSWER]}")
    send(N1MM, '<?xml version="1.0" encoding="utf-8"?>\r\n<N1MMRotor>\r\n\t<rotor>Tribander'
               '</rotor>\r\n\t<goazi>234</goazi>\r\n\t<offset>10</offset>\r\n\t<bidirectional>0'
               '</bidirectional>\r\n\t<freqband>14</freqband>\r\n</N1MMRotor>')
    wait_for(5, lambda: angles(frames()[-1]) == (224, 0), "N1MM's go-to at 234 less 10")
    send(N1MM, "<N1MMRotor><stop>Tribander</stop></N1MMRotor>")
    wait_for(5, lambda: frames()[-1] == "stop", "N1MM's stop")
    listen()
    check(any(b"<rotor>Tribander</rotor>" in m for m in heard[N1MM_ANSWER]),
          "the heading names the logger's rotor")

    # PstRotator: each axis, the queries, stop and park.
    send(PST, "<PST><AZIMUTH>85</AZIMUTH></PST>")
    wait_for(5, lambda: angles(frames()[-1])[0] == 85, "PstRotator's azimuth 85")
    send(PST, "<PST><ELEVATION>30</ELEVATION></PST>")
    wait_for(5, lambda: angles(frames()[-1]) == (85, 30), "PstRotator's elevation 30, azimuth kept")
    wait_for(20, lambda: re.search(r"position M1 (-275|85)\.0 M2 30\.0", read(sim_log)),
             "the antenna at 85 30")
    wait_for(5, lambda: send(PST, "<PST>AZ?</PST>") or listen() or b"AZ:85.0\r" in heard[PST_ANSWER],
             "AZ? answered")
    wait_for(5, lambda: send(PST, "<PST>EL?</PST>") or listen() or b"EL:30.0\r" in heard[PST_ANSWER],
             "EL? answered")
    send(PST, "<PST><STOP>1</STOP></PST>")
    wait_for(5, lambda: frames()[-1] == "stop", "PstRotator's stop")
    send(PST, "<PST><PARK>1</PARK></PST>")
    wait_for(5, lambda: frames()[-1] != "stop" and angles(frames()[-1]) == (200, 10),
             "PstRotator's park at [Rotctld] Park azimuth and elevation")

    # Broken and hostile: nothing moves, the log says why.
    before = len(frames())
    hostile = [
        (N1MM, b"<N1MMRotor><goazi>20</goazi>"),
        (N1MM, b"<N1MMRotor><goazi>999</goazi></N1MMRotor>"),
        (N1MM, b"<N1MMRotor><goazi>2&#48;</goazi></N1MMRotor>"),
        (N1MM, b"<N1MMRotor><goazi>20</goazi></N1MMRotor>" + b" " * 2000),
        (N1MM, b"<PST><AZIMUTH>20</AZIMUTH></PST>"),
        (N1MM, bytes(range(256))),
        (PST, b"<PST><AZIMUTH>20</AZIMUTH><STOP>1</STOP></PST>"),
        (PST, b"<PST><AZIMUTH>-20</AZIMUTH></PST>"),
        (PST, b"<PST><QUIT>1</QUIT></PST>"),
        (PST, b"<PST><AZIMUTH>2\x000</AZIMUTH></PST>"),
        (PST, b""),
        (PST, b"A" * 65000),
    ]
    for port, d in hostile:
        send(port, d)
    polls = read(sim_log).count("status")
    wait_for(10, lambda: read(sim_log).count("status") >= polls + 5, "five polls on")
    check(len(frames()) == before, f"nothing moved: {frames()[before:]}")
    check("nothing moves" in read(log), "the log says a datagram was refused")
finally:
    for p in procs:
        p.terminate()
        p.wait(10)
    if failures:
        print(read(log)[-3000:], file=sys.stderr)
    print(f"{len(failures)} wrong")
sys.exit(1 if failures else 0)
