# SPDX-License-Identifier: GPL-3.0-or-later
"""What the tests of kt90rotd's own following share: the simulator and a
station on it with the test's settings, the set positions the simulator
received, and the end that stops both and says the station's log when a
check failed. BIN_DIR is the test's first argument (webstation.py)."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "web"))
from webstation import BIN, failures, free_port, read, wait_for, work  # noqa: E402,F401

SET_POSITION = re.compile(r"set position (\d{4}) (\d{4})")


class SkyStation:
    def __init__(self, settings, sim_args=(), env=None):
        """kt90rotd with `settings` (its [Station] and [Track], a web
        console on a free port) on a fresh simulator."""
        self.procs = []
        self.sim_log = os.path.join(work, "sim.log")
        self.log = os.path.join(work, "rotd.log")
        self.procs.append(subprocess.Popen([BIN + "/kt90sim", "--tcp", "127.0.0.1:0", *sim_args],
                                           stdout=open(self.sim_log, "w"),
                                           stderr=subprocess.STDOUT))
        wait_for(10, lambda: "listening on" in read(self.sim_log), "the simulator")
        sim_port = re.search(r"listening on 127\.0\.0\.1:(\d+)", read(self.sim_log)).group(1)
        self.rotctl_port, self.web_port = free_port(), free_port()
        self.ini = os.path.join(work, "station.ini")
        with open(self.ini, "w") as f:
            f.write(f"[Options]\nConnect via=ETH (RJ45)\nHOST IP=127.0.0.1\nHOST PORT={sim_port}\n"
                    f"[Rotctld]\nPort={self.rotctl_port}\n[Web]\nPort={self.web_port}\n"
                    + settings)
        self.procs.append(subprocess.Popen([BIN + "/kt90rotd", "--config", self.ini],
                                           stdout=open(self.log, "w"), stderr=subprocess.STDOUT,
                                           env=env))

    def set_positions(self, since_line=0):
        """(azimuth, elevation) of each set position the simulator received."""
        return [(int(a) / 10 - 360, int(e) / 10 - 360) for a, e in
                SET_POSITION.findall("\n".join(read(self.sim_log).splitlines()[since_line:]))]

    def end(self, summary=""):
        """Stops both; the exit status of the test."""
        for p in self.procs:
            p.terminate()
            p.wait(10)
        if failures:
            print(read(self.log)[-3000:], file=sys.stderr)
        print(f"{summary}{len(failures)} wrong")
        return 1 if failures else 0
