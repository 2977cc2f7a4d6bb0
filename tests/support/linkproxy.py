#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A TCP proxy between a program and the controller simulator that cuts,
mutes, slows or garbles the link on command, while the simulator's motors
keep running: a serial-to-Ethernet bridge that drops out, a USB adapter's
glitch.

  linkproxy.py --to HOST:PORT [--listen HOST:PORT] [--control PATH]

Prints "listening on HOST:PORT" once it listens. Commands, one per line on
the Unix socket PATH (each answered "ok"):
  pass         forward everything (the start)
  cut          close every connection; new ones are closed at once
  mute         connections stay, nothing is forwarded either way
  slow MS      every piece is forwarded MS milliseconds late
  garbage      a few stray bytes go before every piece to the program
  count        answers the connections made so far
"""
import argparse
import heapq
import os
import selectors
import socket
import sys
import time


def hostport(text):
    host, _, port = text.rpartition(":")
    return host, int(port)


class Proxy:
    def __init__(self, listen, to, control):
        self.to = to
        self.mode = "pass"
        self.delay = 0.0
        self.pairs = {}  # socket -> its other end
        self.timed = []  # (due, seq, socket, bytes)
        self.seq = 0
        self.connections = 0
        self.sel = selectors.DefaultSelector()
        self.server = socket.create_server(listen)
        self.server.setblocking(False)
        self.sel.register(self.server, selectors.EVENT_READ, "accept")
        self.control = None
        if control:
            if os.path.exists(control):
                os.unlink(control)
            self.control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.control.bind(control)
            self.control.listen(4)
            self.control.setblocking(False)
            self.sel.register(self.control, selectors.EVENT_READ, "control")
        host, port = self.server.getsockname()[:2]
        print(f"listening on {host}:{port}", flush=True)

    def close_pair(self, s):
        other = self.pairs.pop(s, None)
        for x in (s, other):
            if x is None:
                continue
            self.pairs.pop(x, None)
            try:
                self.sel.unregister(x)
            except (KeyError, ValueError):
                pass
            x.close()

    def accept(self):
        try:
            down, _ = self.server.accept()
        except BlockingIOError:
            return
        if self.mode == "cut":
            down.close()
            return
        try:
            up = socket.create_connection(self.to, timeout=2)
        except OSError:
            down.close()
            return
        self.connections += 1
        for s in (down, up):
            s.setblocking(False)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.pairs[down] = up
        self.pairs[up] = down
        self.sel.register(down, selectors.EVENT_READ, "down")
        self.sel.register(up, selectors.EVENT_READ, "up")

    def forward(self, s, kind):
        try:
            data = s.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.close_pair(s)
            return
        if self.mode == "mute":
            return
        other = self.pairs.get(s)
        if other is None:
            return
        if self.mode == "garbage" and kind == "up":
            data = b"\x00?W\xff" + data
        self.seq += 1
        heapq.heappush(self.timed, (time.monotonic() + self.delay, self.seq, other, data))

    def command(self, conn):
        line = conn.recv(256).decode(errors="replace").strip()
        words = line.split()
        answer = "ok"
        if words[:1] == ["cut"]:
            self.mode = "cut"
            for s in list(self.pairs):
                self.close_pair(s)
        elif words[:1] in (["pass"], ["mute"], ["garbage"]):
            self.mode = words[0]
            self.delay = 0.0
        elif words[:1] == ["slow"] and len(words) == 2:
            self.mode = "pass"
            self.delay = int(words[1]) / 1000.0
        elif words[:1] == ["count"]:
            answer = str(self.connections)
        else:
            answer = "unknown: " + line
        conn.sendall((answer + "\n").encode())
        conn.close()

    def run(self):
        while True:
            timeout = None
            if self.timed:
                timeout = max(0.0, self.timed[0][0] - time.monotonic())
            for key, _ in self.sel.select(timeout):
                if key.data == "accept":
                    self.accept()
                elif key.data == "control":
                    conn, _ = self.control.accept()
                    conn.settimeout(2)
                    self.command(conn)
                else:
                    self.forward(key.fileobj, key.data)
            now = time.monotonic()
            while self.timed and self.timed[0][0] <= now:
                _, _, dest, data = heapq.heappop(self.timed)
                if dest in self.pairs:
                    try:
                        dest.sendall(data)
                    except OSError:
                        self.close_pair(dest)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--listen", default="127.0.0.1:0")
    p.add_argument("--to", required=True)
    p.add_argument("--control")
    a = p.parse_args()
    try:
        Proxy(hostport(a.listen), hostport(a.to), a.control).run()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
