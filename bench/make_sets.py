#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes 200 element sets for the sky's benchmark, the same every run:
180 low orbits (11.5 to 16.2 revolutions a day, inclinations 0 to 100°),
10 of 12 hours and 10 geostationary ones, all of epoch 2026-12-13 12h.
Usage: make_sets.py FILE"""
import random
import sys

random.seed(2026)


def checksum(line):
    return line + str(sum(int(c) if c.isdigit() else c == "-" for c in line) % 10)


with open(sys.argv[1], "w") as f:
    for i in range(200):
        n = (random.uniform(11.5, 16.2) if i < 180 else 2.00563 if i < 190
             else 1.00273 + random.uniform(-0.0003, 0.0003))
        inc = random.uniform(0, 100) if i < 180 else 55.0 if i < 190 else random.uniform(0, 0.1)
        ecc = random.uniform(0, 0.02) if i < 190 else random.uniform(0, 0.0005)
        catalog = 91000 + i
        l1 = (f"1 {catalog:05d}U 26001A   26347.50000000  .00000100  00000-0  10000-4 0  999")
        l2 = (f"2 {catalog:05d} {inc:8.4f} {random.uniform(0, 360):8.4f} "
              f"{int(ecc * 1e7):07d} {random.uniform(0, 360):8.4f} {random.uniform(0, 360):8.4f} "
              f"{n:11.8f}{1:5d}")
        f.write(f"BENCH-{i:03d}\n{checksum(l1)}\n{checksum(l2)}\n")
