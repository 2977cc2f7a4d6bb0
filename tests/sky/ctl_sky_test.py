#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""kt90ctl sky as a user meets it: a table of command lines and settings
files, each with its exit status and what it must say.
Usage: ctl_sky_test.py KT90CTL"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "passes"))
from make_passes import TLES  # noqa: E402
from skyoracle import checksum  # noqa: E402



folder = tempfile.mkdtemp()
sets = "".join(f"{n}\n{a}\n{b}\n" for n, a, b in TLES)
# A set whose checksum is off, and one that falls within hours.
broken = TLES[0][1][:68] + str((int(TLES[0][1][68]) + 1) % 10)
falling = ("FALLING\n"
           + checksum("1 90009U 26009A   26347.50000000  .00000000  00000-0  50000-0 0  999") + "\n"
           + checksum("2 90009  51.6400 120.0000 0006000  80.0000 280.0000 16.20000000 1000") + "\n")
files = {
    "sets.tle": sets + "BROKEN\n" + broken + "\n" + TLES[0][2] + "\n" + falling,
    "good.ini": "[Station]\nLatitude=52\nLongitude=5\nHeight (m)=30\n[Track]\nElements=sets.tle\n",
    "locator.ini": "[Station]\nLocator=JO22mm\n[Track]\nElements=sets.tle\n",
    "badlocator.ini": "[Station]\nLocator=JO2\nLatitude=52\nLongitude=5\n[Track]\nElements=sets.tle\n",
    "noplace.ini": "[Track]\nElements=sets.tle\n",
    "hill.ini": "[Station]\nLocator=JO22\nHorizon=0:30\n[Track]\nElements=sets.tle\n",
    "badhill.ini": "[Station]\nLocator=JO22\nHorizon=0:30, east\n[Track]\nElements=sets.tle\n",
    "nosets.ini": "[Station]\nLocator=JO22\n",
    "missingfile.ini": "[Station]\nLocator=JO22\n[Track]\nElements=gone.tle, sets.tle\n",
}
for name, text in files.items():
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)


def ini(name):
    return ["--config", os.path.join(folder, name)]


AT = ["--at", "2026-12-14T10:00:00Z"]
cases = [
    # (words, status, what stdout holds, what stderr holds)
    (ini("good.ini") + ["where", "moon"] + AT, 0, "the moon at 2026-12-14T10:00:00Z", ""),
    (ini("good.ini") + ["where", "kt-a"] + AT, 0, "KT-A (90001) at", "BROKEN"),
    (ini("good.ini") + ["where", "90003"] + AT, 0, "KT-C (90003)", ""),
    (ini("good.ini") + ["where", "SUN", "--at", "2026-06-21T12:00:00"], 0, "(up)", ""),
    (ini("locator.ini") + ["where", "sun"] + AT, 0, "52.5208° N, 5.0417° E, 0 m (JO22mm", ""),
    (ini("badlocator.ini") + ["where", "sun"] + AT, 0, "52.0000° N",
     "\"JO2\" is no Maidenhead locator"),
    (ini("good.ini") + ["passes", "kt-b", "--from", "2026-12-14", "--days", "2"], 0,
     "AOS (UTC)", ""),
    (ini("good.ini") + ["passes", "moon", "--from", "2026-12-14"], 0, "Passes of the moon", ""),
    (ini("good.ini") + ["where", "ISS"] + AT, 1, "", "no element set of ISS"),
    (ini("good.ini") + ["where", "kt"] + AT, 1, "", "\"kt\" names 5 satellites"),
    (ini("good.ini") + ["where", "falling", "--at", "2026-12-20T00:00:00Z"], 1, "",
     "FALLING (90009) at 2026-12-20T00:00:00Z: "),
    (ini("good.ini") + ["passes", "falling", "--from", "2026-12-13T12:00:00Z", "--days", "7"], 1,
     "", "; no passes after"),
    (ini("noplace.ini") + ["where", "moon"], 1, "", "the station's place is not set"),
    (ini("badhill.ini") + ["where", "moon"] + AT, 0, "the moon",
     "badhill.ini:3: [Station] Horizon: \"east\" is no azimuth:elevation point"),
    (ini("nosets.ini") + ["where", "90001"], 1, "", "(no [Track] Elements in"),
    (ini("missingfile.ini") + ["where", "90001"] + AT, 0, "KT-A",
     "gone.tle: cannot read: No such file or directory; its sets are left out"),
    (ini("absent.ini") + ["where", "moon"], 1, "", "cannot read"),
    (ini("good.ini") + ["where", "moon", "--at", "yesterday"], 2, "", "--at wants a time in UTC"),
    (ini("good.ini") + ["where", "moon", "--at", "2026-02-30"], 2, "", "--at wants a time"),
    (ini("good.ini") + ["passes", "moon", "--days", "0"], 2, "", "--days must lie in 1..31"),
    (ini("good.ini") + ["passes", "moon", "--days", "32"], 2, "", "--days must lie in 1..31"),
    (ini("good.ini") + ["passes", "moon", "--at", "2026-12-14"], 2, "", "belongs to the other"),
    (ini("good.ini") + ["where"], 2, "", "sky wants \"where TARGET\""),
    (ini("good.ini") + ["rise", "moon"], 2, "", "sky wants"),
    (ini("good.ini") + ["where", "moon", "--bogus"], 2, "", "unknown option --bogus"),
    (["--help"], 0, "kt90ctl sky [--config FILE] [--json] passes", ""),
]
failures = []
for words, status, out, err in cases:
    r = subprocess.run([sys.argv[1], "sky"] + words, capture_output=True, text=True,
                       env=dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder))
    if r.returncode != status or out not in r.stdout or err not in r.stderr:
        failures.append(f"{' '.join(words)}: status {r.returncode}, out {r.stdout[:300]!r}, "
                        f"err {r.stderr[:300]!r}")

# The keys a script reads.
r = subprocess.run([sys.argv[1], "sky"] + ini("good.ini") + ["--json", "where", "kt-a"] + AT,
                   capture_output=True, text=True)
where = json.loads(r.stdout)
if not {"azimuth", "elevation", "range_km", "range_rate_km_s", "up"} <= where.keys():
    failures.append(f"where --json: {where}")
r = subprocess.run([sys.argv[1], "sky"] + ini("good.ini") + ["--json", "passes", "kt-a",
                   "--from", "2026-12-14"], capture_output=True, text=True)
keys = {"aos", "tca", "los", "aos_azimuth", "tca_azimuth", "los_azimuth", "max_elevation"}
# Over a 30° horizon only the passes that climb above it, from and to it.
r = subprocess.run([sys.argv[1], "sky"] + ini("hill.ini") + ["--json", "passes", "kt-a",
                   "--from", "2026-12-14", "--days", "3"], capture_output=True, text=True)
hill = json.loads(r.stdout)["passes"]
if not hill or any(p["max_elevation"] < 30 for p in hill):
    failures.append(f"passes over a 30° horizon: {r.stdout[:300]}")
if not all(keys <= p.keys() for p in json.loads(r.stdout)["passes"]):
    failures.append(f"passes --json: {r.stdout[:300]}")

for f in failures:
    print("FAIL:", f, file=sys.stderr)
print(f"{len(cases)} command lines, {len(failures)} wrong")
sys.exit(1 if failures else 0)
