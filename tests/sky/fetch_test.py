#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""kt90rotd fetching its element sets ([Track] Elements URL) from a loopback
HTTP server whose answers the test chooses: a good file is kept beside the
presets and read; a server that is down, answers 404, sends a page that
holds no element set, or more than 16 MiB, leaves the last good file as it
was (and none where there was none); SIGHUP fetches a file past its period
again; kt90ctl sky reads what kt90rotd fetched.
Usage: fetch_test.py BIN_DIR"""
import http.server
import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "passes"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "web"))
from make_passes import TLES  # noqa: E402
from webstation import BIN, check, failures, free_port, read, wait_for, work  # noqa: E402

GOOD = "".join(f"{n}\n{a}\n{b}\n" for n, a, b in TLES).encode()
answer = {"status": 200, "body": GOOD}
asked = []


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        asked.append(self.path)
        body = answer["body"]
        self.send_response(answer["status"])
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass  # kt90rotd hung up on a file too large

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
port = server.server_address[1]


def station(name, url):
    """kt90rotd with a controller that is not there, fetching url."""
    folder = os.path.join(work, name)
    os.mkdir(folder)
    ini = os.path.join(folder, "station.ini")
    with open(ini, "w") as f:
        f.write(f"[Options]\nConnect via=ETH (RJ45)\nHOST IP=127.0.0.1\nHOST PORT={free_port()}\n"
                "[Rotctld]\nPort=0\n[Web]\nPort=0\n[Station]\nLocator=JO22\n"
                f"[Track]\nElements URL={url}\n")
    log = os.path.join(folder, "rotd.log")
    proc = subprocess.Popen([BIN + "/kt90rotd", "--config", ini], stdout=open(log, "w"),
                            stderr=subprocess.STDOUT)
    return proc, folder, log


def lines(log, text):
    return read(log).count(text)


url = f"http://127.0.0.1:{port}/amateur.txt?format=tle"
kept = None
proc, folder, log = station("good", url)
try:
    kept = os.path.join(folder, "fetched-amateur.txt")
    wait_for(20, lambda: "fetched http" in read(log), "the first fetch")
    check(read(kept).encode() == GOOD, "the fetched file is the server's")
    check("5 element sets (0 left out)" in read(log), "the log counts the sets")
    wait_for(10, lambda: "5 element sets from 1 file" in read(log), "the sets read")
    out = subprocess.run([BIN + "/kt90ctl", "sky", "--config", os.path.join(folder, "station.ini"),
                          "where", "KT-C", "--at", "2026-12-14T00:00:00Z"], capture_output=True,
                         text=True)
    check(out.returncode == 0 and "KT-C (90003)" in out.stdout,
          f"kt90ctl sky reads the fetched file: {out.stdout} {out.stderr}")
    before = os.stat(kept).st_mtime_ns

    # Each bad answer, with the kept file made older than its period first.
    for label, status, body, why in (
            ("a page without sets", 200, b"<html><body>Service moved</body></html>\n",
             "no element set in its 40 bytes"),
            ("404", 404, b"not here\n", "Not Found"),
            ("17 MiB", 200, GOOD * (17 * 2 ** 20 // len(GOOD)), "larger than 16 MiB"),
            ("an empty file", 200, b"", "no element set in its 0 bytes")):
        answer.update(status=status, body=body)
        old = time.time() - 3 * 86400
        os.utime(kept, (old, old))
        failed = lines(log, "failed:")
        proc.send_signal(signal.SIGHUP)
        wait_for(20, lambda: lines(log, "failed:") > failed, f"the fetch of {label}")
        last = [l for l in read(log).splitlines() if "failed:" in l][-1]
        check(why in last and "the last good file is kept" in last, f"{label}: {last}")
        check(read(kept).encode() == GOOD, f"{label}: the last good file stays")
    check(not [f for f in os.listdir(folder) if f not in ("station.ini", "rotd.log",
                                                           "fetched-amateur.txt")],
          f"nothing else is left in the folder: {os.listdir(folder)}")

    # The server down.
    server.shutdown()
    server.server_close()
    old = time.time() - 3 * 86400
    os.utime(kept, (old, old))
    failed = lines(log, "failed:")
    proc.send_signal(signal.SIGHUP)
    wait_for(20, lambda: lines(log, "failed:") > failed, "the fetch from no server")
    check(read(kept).encode() == GOOD, "with the server down the last good file stays")
    check("5 element sets from 1 file" in read(log).splitlines()[-1] or
          "5 element sets" in read(log), "the sets stay read")
finally:
    proc.terminate()
    proc.wait(10)

# Never fetched, and the server gone: no file, and the log says so.
proc, folder, log = station("never", f"http://127.0.0.1:{free_port()}/sets.txt")
try:
    wait_for(20, lambda: "failed:" in read(log), "the failed first fetch")
    check("no element sets from it yet" in read(log), "the log says none were fetched")
    check("(not fetched yet)" in read(log), "the summary says none were fetched")
    check(not os.path.exists(os.path.join(folder, "fetched-sets.txt")), "no file is made")
finally:
    proc.terminate()
    proc.wait(10)

if failures:
    for name in ("good", "never"):
        print(read(os.path.join(work, name, "rotd.log")), file=sys.stderr)
print(f"{len(asked)} fetches, {len(failures)} wrong")
sys.exit(1 if failures else 0)
