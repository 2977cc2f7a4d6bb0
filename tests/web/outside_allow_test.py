#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Run by outside_allow.sh inside its namespace, where 192.0.2.1 is an
address of this machine beyond loopback: a browser there is refused while
Allow leaves it out, and served once Allow names its network.
Usage: outside_allow_test.py BIN_DIR"""
import http.client
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
from webstation import Station, check, password_hash, read, run, wait_for  # noqa: E402

OUTSIDE = "192.0.2.1"


def page(port, source):
    """The page asked for from `source`: its status, or None when refused."""
    c = http.client.HTTPConnection(OUTSIDE if source == OUTSIDE else "127.0.0.1", port,
                                   timeout=5, source_address=(source, 0))
    try:
        c.request("GET", "/")
        return c.getresponse().status
    except (ConnectionError, http.client.HTTPException, OSError):
        return None
    finally:
        c.close()


def main():
    password = password_hash("s3cret")
    s = Station(f"Bind=0.0.0.0\nAllow=198.51.100.0/24\nPassword={password}\n", "outside")
    wait_for(5, lambda: "web console: http://0.0.0.0:" in read(s.log), "listening beyond loopback")
    check(page(s.port, OUTSIDE) is None, f"a browser at {OUTSIDE}, outside Allow, was served")
    wait_for(5, lambda: f"browser {OUTSIDE} refused: not in [Web] Allow" in read(s.log),
             "the refusal in the log")
    check(page(s.port, "127.0.0.1") == 200, "a browser on loopback refused")
    with open(s.ini) as f:
        ini = f.read()
    with open(s.ini, "w") as f:
        f.write(ini.replace("Allow=198.51.100.0/24", "Allow=192.0.2.0/24"))
    os.kill(s.rotd.pid, signal.SIGHUP)
    wait_for(5, lambda: page(s.port, OUTSIDE) == 200, f"a browser at {OUTSIDE} inside Allow served")
    s.stop()
    print(f"a browser at {OUTSIDE}: refused outside Allow, served inside it")


run(main)
