# SPDX-License-Identifier: GPL-3.0-or-later
"""What the tests of kt90rotd's own following share: the simulator and a
station on it with the test's settings, the set positions the simulator
received, and the end that stops both and says the station's log when a
check failed. BIN_DIR is the test's first argument (webstation.py)."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "web"))
from webstation import (BIN, failures, free_port, read, start_proxy, start_sim,  # noqa: E402,F401
                        tell_proxy, work)

SET_POSITION = re.compile(r"set position (\d{4}) (\d{4})")


def angles(match):
    """A set position frame's azimuth and elevation, in degrees."""
    return int(match.group(1)) / 10 - 360, int(match.group(2)) / 10 - 360


class SkyStation:
    def __init__(self, settings, sim_args=(), env=None, proxy=False, rotctld=""):
        """kt90rotd with `settings` (its [Station] and [Track], a web
        console on a free port) on a fresh simulator; with `proxy`, through
        tests/support/linkproxy.py (`proxy()` tells it what to do);
        `rotctld`: more lines of its [Rotctld]."""
        self.procs = []
        self.seen = 0
        self.sim_log = os.path.join(work, "sim.log")
        self.log = os.path.join(work, "rotd.log")
        _, sim_port = start_sim(self.sim_log, sim_args, self.procs)
        self.control = None
        if proxy:
            self.control, sim_port = start_proxy("sky", sim_port, self.procs)
        self.rotctl_port, self.web_port = free_port(), free_port()
        self.ini = os.path.join(work, "station.ini")
        with open(self.ini, "w") as f:
            f.write(f"[Options]\nConnect via=ETH (RJ45)\nHOST IP=127.0.0.1\nHOST PORT={sim_port}\n"
                    "Reconnect (s)=1\n"
                    f"[Rotctld]\nPort={self.rotctl_port}\n{rotctld}[Web]\nPort={self.web_port}\n"
                    + settings)
        self.procs.append(subprocess.Popen([BIN + "/kt90rotd", "--config", self.ini],
                                           stdout=open(self.log, "w"), stderr=subprocess.STDOUT,
                                           env=env))

    def proxy(self, command):
        tell_proxy(self.control, command)

    def set_positions(self):
        """(azimuth, elevation) of each set position the simulator received."""
        return [angles(m) for m in SET_POSITION.finditer(read(self.sim_log))]

    def arrivals(self, offset=0.0):
        """The set positions received since the last call, each as (time,
        azimuth, elevation), the time this clock's plus `offset`; `seen` the
        simulator's lines read so far."""
        lines = read(self.sim_log).splitlines()
        new = [(time.time() + offset, *angles(m)) for m in
               (SET_POSITION.search(line) for line in lines[self.seen:]) if m]
        self.seen = len(lines)
        return new

    def end(self, summary=""):
        """Stops both; the exit status of the test."""
        for p in self.procs:
            p.terminate()
            p.wait(10)
        if failures:
            print(read(self.log)[-3000:], file=sys.stderr)
        print(f"{summary}{len(failures)} wrong")
        return 1 if failures else 0


def overhead_station(seconds, follow="test-sat", more_sets=(), **kwargs):
    """kt90rotd following TEST-SAT (KT-A of the tree made current) from a
    station right beneath its track `seconds` from now, the antenna where
    the satellite is now; `more_sets` (name, line1, line2) go in the same
    file. Returns the station, the satellite (Satrec) and the place."""
    import numpy as np
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "passes"))
    from make_passes import TLES
    from skyoracle import overhead_in, satellite_elevations
    line1, line2, sat, lat, lon = overhead_in(seconds, TLES[0])
    az, el = (float(v[0]) for v in satellite_elevations(sat, lat, lon, 0, np.array([time.time()])))
    with open(os.path.join(work, "sets.tle"), "w") as f:
        f.write(f"TEST-SAT\n{line1}\n{line2}\n")
        for name, a, b in more_sets:
            f.write(f"{name}\n{a}\n{b}\n")
    station = SkyStation(f"[Station]\nLatitude={lat:.6f}\nLongitude={lon:.6f}\n"
                         f"[Track]\nElements=sets.tle\nFollow={follow}\n",
                         sim_args=("--m1", f"{az:.1f}", "--m2", f"{el:.1f}"), **kwargs)
    return station, sat, lat, lon
