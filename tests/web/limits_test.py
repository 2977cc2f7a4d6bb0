#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The web console's bounds in daily use and under a hostile peer: pages
loaded and closed all day keep the console open; a burst of handshakes gets
no more pages than the bound; a request whose length is said twice is
refused with the connection, and the request hidden in its body never runs;
someone guessing the password does not lock the owner out.
Usage: limits_test.py BIN_DIR"""
import base64
import http.client
import json
import os
import re
import socket
import sys

sys.path.insert(0, os.path.dirname(__file__))
from webstation import Station, check, password_hash, run, wait_for  # noqa: E402
from wsclient import WebSocket  # noqa: E402

MAX_CONNECTIONS = 64  # TWebConsole::kMaxConnections
MAX_PAGES = 32  # TWebConsole::kMaxPages
MAX_LOGINS = 4  # TWebConsole::kMaxLoginsAtOnce


def page_loads(s):
    """Pages opened and closed properly, twice the connections there are:
    each gives its place back."""
    origin = f"http://127.0.0.1:{s.port}"
    for i in range(2 * MAX_CONNECTIONS + 1):
        ws = WebSocket(s.port, origin=origin)
        check("state" in ws.receive(), f"page {i}: no state")
        ws.sock.sendall(bytes([0x88, 0x80]) + os.urandom(4))  # a close, as a browser's
        while ws.receive() is not None:  # states pushed before the close
            pass
        ws.sock.close()
    status, _, _ = s.ask("GET", "/")
    check(status == 200, f"the page after {2 * MAX_CONNECTIONS + 1} page loads: {status}")


def handshake(port):
    """A WebSocket handshake sent and left unread; its socket."""
    c = socket.create_connection(("127.0.0.1", port))
    key = base64.b64encode(os.urandom(16)).decode()
    c.sendall((f"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
               f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
               f"Sec-WebSocket-Version: 13\r\nOrigin: http://127.0.0.1:{port}\r\n\r\n").encode())
    return c


def status_line(c):
    c.settimeout(5)
    head = b""
    try:
        while b"\r\n" not in head:
            chunk = c.recv(4096)
            if not chunk:
                break
            head += chunk
    except OSError:
        pass
    return head.split(b"\r\n", 1)[0].decode(errors="replace")


def handshake_burst(s):
    """Handshakes sent all at once before any is answered: no more pages
    than the bound, and once they close a new page opens."""
    sockets = [handshake(s.port) for _ in range(MAX_CONNECTIONS - 4)]
    opened = sum(" 101 " in status_line(c) + " " for c in sockets)
    check(opened == MAX_PAGES, f"a burst of {len(sockets)} handshakes opened {opened} pages "
                               f"(the bound is {MAX_PAGES})")
    for c in sockets:
        c.close()
    origin = f"http://127.0.0.1:{s.port}"
    wait_for(5, lambda: len(s.ask("GET", "/api/state")[2].get("pages", [])) == 0,
             "the burst's pages gone")
    ws = WebSocket(s.port, origin=origin)
    check("state" in ws.receive(), "a page after the burst")
    ws.close()


def smuggled(s):
    """A request whose length is said twice, with a go-to in what one
    reading takes for its body: 400, the connection closed, nothing sent."""
    host = f"127.0.0.1:{s.port}"
    body = json.dumps({"az": 77, "el": 11}).encode()
    hidden = (f"POST /api/goto HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
              f"Content-Length: {len(body)}\r\n\r\n").encode() + body
    chunks_then_hidden = b"0\r\n\r\n" + hidden
    cases = {
        "a length beside chunks": b"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
        + chunks_then_hidden,
        "chunks beside a length": b"Transfer-Encoding: chunked\r\nContent-Length: "
        + str(len(chunks_then_hidden)).encode() + b"\r\n\r\n" + chunks_then_hidden,
        "two lengths": b"Content-Length: 0\r\nContent-Length: " + str(len(hidden)).encode()
        + b"\r\n\r\n" + hidden,
        "one length said twice in a line": b"Content-Length: 0, " + str(len(hidden)).encode()
        + b"\r\n\r\n" + hidden,
    }
    stops, sets = s.frames("stop"), s.frames("set position")
    for name, rest in cases.items():
        c = socket.create_connection(("127.0.0.1", s.port))
        c.settimeout(5)
        c.sendall(f"POST /api/stop HTTP/1.1\r\nHost: {host}\r\n".encode() + rest)
        answer = b""
        try:
            while True:
                chunk = c.recv(4096)
                if not chunk:
                    break
                answer += chunk
        except OSError as e:
            check(False, f"{name}: the connection was not closed ({e})")
        c.close()
        statuses = re.findall(rb"^HTTP/1\.1 (\d+)", answer, re.M)
        check(statuses == [b"400"], f"{name}: answered {statuses}, wanted one 400")
    # A stop afterwards shows the wire: it is the first frame since.
    check(s.ask("POST", "/api/stop")[0] == 200, "a stop after the smuggled requests")
    s.saw("stop", stops + 1)
    check(s.frames("stop") == stops + 1 and s.frames("set position") == sets,
          "a smuggled request reached the controller")


def login(port, password, source):
    """POST /api/login from the address `source`; the status."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30, source_address=(source, 0))
    c.request("POST", "/api/login", body=json.dumps({"password": password}),
              headers={"Content-Type": "application/json"})
    status = c.getresponse().status
    c.close()
    return status


def sent_login(port, password):
    """A login from 127.0.0.1 sent whole and left to be answered; its socket."""
    c = socket.create_connection(("127.0.0.1", port))
    body = json.dumps({"password": password}).encode()
    c.sendall(f"POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
              f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n".encode()
              + body)
    return c


def guessing(s):
    """Someone at 127.0.0.1 who has guessed wrong holds every login place
    its share has (each wrong guess is answered a second later); one more
    guess is told to wait, and the owner at 127.0.0.2, who has not failed,
    logs in meanwhile."""
    check(login(s.port, "guess", "127.0.0.1") == 403, "a wrong password")
    guesses = [sent_login(s.port, f"guess{i}") for i in range(MAX_LOGINS)]
    # A round trip after them: the console has read the guesses by then.
    check(s.ask("GET", "/api/state")[0] == 401, "the state without a login")
    check(login(s.port, "one more", "127.0.0.1") == 429,
          f"a guess beyond {MAX_LOGINS} at once was not refused")
    check(login(s.port, "s3cret", "127.0.0.2") == 200, "the owner's login during the guessing")
    answers = [status_line(c) for c in guesses]
    check(all(" 403 " in a + " " for a in answers), f"the guesses: {answers}")
    for c in guesses:
        c.close()


def main():
    s = Station("", "limits")
    page_loads(s)
    handshake_burst(s)
    smuggled(s)
    s.stop()
    password = password_hash("s3cret")
    g = Station(f"Password={password}\n", "guessing")
    guessing(g)
    g.stop()


run(main)
