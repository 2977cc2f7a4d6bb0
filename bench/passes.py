#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Satellite passes through the rotator server into the simulator, in real
time: COUNT passes (tests/passes/make_passes.py bench), each with a
simulator of its own (its motors at their real speed, 6 deg/s) and a
kt90rotd of its own, all at once; a client sends the pass's position every
second and reads the antenna's back. Each pass runs twice, with
"Use overlap" on and off.

Per pass: the azimuth motor's travel against the satellite's own azimuth
travel (the short way between samples), the unwinds (a set position more
than 180 deg from the one before), and the seconds the antenna's azimuth was
more than 5 deg off the satellite's. Before the pass the antenna is brought
to its first position (as a tracker does before AOS), which is not counted.

  bench/passes.py BIN_DIR [COUNT]      (default 50)
"""
import asyncio
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE = os.path.join(HERE, "..", "tests", "passes", "make_passes.py")


def short(a, b):
    return (b - a + 540) % 360 - 180


async def wait_line(path, pattern, timeout=20):
    for _ in range(int(timeout / 0.05)):
        if os.path.exists(path):
            m = re.search(pattern, open(path, errors="replace").read())
            if m:
                return m
        await asyncio.sleep(0.05)
    raise RuntimeError("%s: no %s" % (path, pattern))


async def ask(reader, writer, line, lines):
    writer.write(line.encode())
    await writer.drain()
    return [(await reader.readline()).decode().strip() for _ in range(lines)]


async def run_pass(bin_dir, work, index, p, overlap):
    name = "%02d-%d" % (index, overlap)
    sim_log, rotd_log = os.path.join(work, name + ".sim"), os.path.join(work, name + ".rotd")
    ini = os.path.join(work, name + ".ini")
    with open(ini, "w") as f:
        f.write("[Rotctld]\nPort=0\nUse overlap=%d\n" % overlap)
    sim = subprocess.Popen([os.path.join(bin_dir, "kt90sim"), "--tcp", "127.0.0.1:0"],
                           stdout=open(sim_log, "w"), stderr=subprocess.STDOUT)
    rotd = None
    try:
        port = (await wait_line(sim_log, r"listening on 127\.0\.0\.1:(\d+)")).group(1)
        rotd = subprocess.Popen([os.path.join(bin_dir, "kt90rotd"), "--config", ini,
                                 "--tcp", "127.0.0.1:" + port],
                                stdout=open(rotd_log, "w"), stderr=subprocess.STDOUT)
        await wait_line(rotd_log, "configuration read")
        rot_port = int((await wait_line(rotd_log, r"rotctld: 127\.0\.0\.1:(\d+)")).group(1))
        reader, writer = await asyncio.open_connection("127.0.0.1", rot_port)
        samples = p["samples"]
        # Brought to the first position before the pass.
        await ask(reader, writer, "P %.2f %.2f\n" % (samples[0][1], max(samples[0][2], 0)), 1)
        for _ in range(240):
            got = await ask(reader, writer, "p\n", 2)
            if abs(short(float(got[0]), samples[0][1])) < 1:
                break
            await asyncio.sleep(0.5)
        start_line = len(open(sim_log).read().splitlines())
        loop = asyncio.get_running_loop()
        t0 = loop.time()
        readings, off = [], 0
        for t, az, el in samples:
            delay = t0 + t - loop.time()
            if delay > 0:
                await asyncio.sleep(delay)
            await ask(reader, writer, "P %.2f %.2f\n" % (az, el), 1)
            got = await ask(reader, writer, "p\n", 2)
            try:
                reading = float(got[0])
            except ValueError:
                continue
            readings.append(reading)
            if abs(short(reading, az)) > 5:
                off += 1
        writer.write(b"q\n")
        await writer.drain()
        writer.close()
        sent = []
        for line in open(sim_log).read().splitlines()[start_line:]:
            m = re.search(r"set position (-?\d+) (-?\d+)", line)
            if m:
                sent.append(int(m.group(1)) / 10 - 360)
        travel = sum(abs(short(a, b)) for a, b in zip(readings, readings[1:]))
        own = sum(abs(short(a[1], b[1])) for a, b in zip(samples, samples[1:]))
        unwinds = sum(abs(b - a) > 180 for a, b in zip(sent, sent[1:]))
        return {"travel": travel, "own": own, "unwinds": unwinds, "off": off,
                "seconds": len(samples), "high": max(s[2] for s in samples), "sat": p["satellite"]}
    finally:
        for proc in (rotd, sim):
            if proc:
                proc.terminate()
                proc.wait()


async def main():
    bin_dir = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "passes.json")
        made = subprocess.run(["/usr/bin/python3", MAKE, "bench", str(count), data],
                              capture_output=True, text=True, check=True).stdout.strip()
        passes = json.load(open(data))
        # A smoke test of the benchmark itself: each pass cut short.
        if os.environ.get("KT90_PASS_SECONDS"):
            for p in passes:
                p["samples"] = p["samples"][:int(os.environ["KT90_PASS_SECONDS"])]
        results = await asyncio.gather(*[run_pass(bin_dir, work, i, p, overlap)
                                         for i, p in enumerate(passes) for overlap in (1, 0)])
    on, off = results[0::2], results[1::2]
    print("Passes: %s.\n" % made)

    def ratio(r):
        return r["travel"] / r["own"] if r["own"] > 0 else 1

    def summary(rs):
        return ("%d | %d | %.3f | %.3f | %d | %d" % (
            sum(r["unwinds"] > 0 for r in rs), sum(r["unwinds"] for r in rs),
            statistics.median(ratio(r) for r in rs),
            max((ratio(r) for r in rs), key=lambda x: abs(x - 1)),
            sum(r["off"] for r in rs), max(r["off"] for r in rs)))
    print("| Use overlap | passes with an unwind | unwinds | motor travel / satellite's, median "
          "| furthest from 1 | seconds off by more than 5 deg, all passes | worst pass |")
    print("|---|---|---|---|---|---|---|")
    print("| 1 (on) | " + summary(on) + " |")
    print("| 0 (off, as before) | " + summary(off) + " |")
    print()
    print("| pass | satellite | max el | s | satellite travel deg | travel on / off | unwinds on / off "
          "| s off target on / off |")
    print("|---|---|---|---|---|---|---|---|")
    for i, (a, b) in enumerate(zip(on, off)):
        print("| %d | %s | %.1f | %d | %.0f | %.0f / %.0f | %d / %d | %d / %d |" % (
            i + 1, a["sat"], a["high"], a["seconds"], a["own"], a["travel"], b["travel"],
            a["unwinds"], b["unwinds"], a["off"], b["off"]))


if __name__ == "__main__":
    asyncio.run(main())
