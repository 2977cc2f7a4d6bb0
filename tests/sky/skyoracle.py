# SPDX-License-Identifier: GPL-3.0-or-later
"""What the sky's tests share as their oracle: python3-sgp4's places seen
from a station by the conventional frames (IAU-82 sidereal time, WGS-84),
the place beneath a satellite, and element set lines with their checksum."""
import math

import numpy as np

UNIX_JD = 2440587.5  # 1970-01-01 0h


def gmst(jd):
    t = (jd - 2451545.0) / 36525
    seconds = 67310.54841 + (876600 * 3600 + 8640184.812866) * t + 0.093104 * t * t - 6.2e-6 * t ** 3
    return np.radians((seconds % 86400) / 240)


def site(lat, lon, height_m):
    a, f = 6378.137, 1 / 298.257223563
    e2 = f * (2 - f)
    p, l, h = math.radians(lat), math.radians(lon), height_m / 1000
    n = a / math.sqrt(1 - e2 * math.sin(p) ** 2)
    return np.array([(n + h) * math.cos(p) * math.cos(l), (n + h) * math.cos(p) * math.sin(l),
                     (n * (1 - e2) + h) * math.sin(p)])


def satellite_elevations(sat, lat, lon, height, times):
    """Azimuths and elevations (degrees) at POSIX times, NaN where no place."""
    jd = np.floor(times / 86400.0) + UNIX_JD
    fr = (times - (jd - UNIX_JD) * 86400.0) / 86400.0
    e, r, _ = sat.sgp4_array(jd, fr)
    g = gmst(jd + fr)
    x = np.cos(g) * r[:, 0] + np.sin(g) * r[:, 1]
    y = -np.sin(g) * r[:, 0] + np.cos(g) * r[:, 1]
    d = np.stack([x, y, r[:, 2]]) - site(lat, lon, height)[:, None]
    p, l = math.radians(lat), math.radians(lon)
    east = -math.sin(l) * d[0] + math.cos(l) * d[1]
    north = -math.sin(p) * math.cos(l) * d[0] - math.sin(p) * math.sin(l) * d[1] + math.cos(p) * d[2]
    up = math.cos(p) * math.cos(l) * d[0] + math.cos(p) * math.sin(l) * d[1] + math.sin(p) * d[2]
    el = np.degrees(np.arctan2(up, np.hypot(east, north)))
    el[e != 0] = np.nan
    return np.degrees(np.arctan2(east, north)) % 360, el


def subsatellite(sat, t):
    """The geodetic place beneath a satellite at POSIX time t (a station
    there sees a pass through the zenith)."""
    jd = math.floor(t / 86400.0) + UNIX_JD
    _, r, _ = sat.sgp4(jd, (t - (jd - UNIX_JD) * 86400.0) / 86400.0)
    g = float(gmst(np.array(t / 86400.0 + UNIX_JD)))
    x = math.cos(g) * r[0] + math.sin(g) * r[1]
    y = -math.sin(g) * r[0] + math.cos(g) * r[1]
    a, f = 6378.137, 1 / 298.257223563
    e2 = f * (2 - f)
    p = math.atan2(r[2], math.hypot(x, y))
    for _ in range(10):  # the ellipsoid's normal through the satellite
        n = a / math.sqrt(1 - e2 * math.sin(p) ** 2)
        p = math.atan2(r[2] + e2 * n * math.sin(p), math.hypot(x, y))
    return math.degrees(p), math.degrees(math.atan2(y, x))


def checksum(line):
    """The first 68 columns of a set's line with their checksum."""
    return line[:68] + str(sum(int(c) if c.isdigit() else c == "-" for c in line[:68]) % 10)


def overhead_in(seconds, tle):
    """A set of the tree's made current (its epoch now) and a station right
    beneath its track `seconds` from now: (line1, line2, Satrec, lat, lon)."""
    import datetime
    import time
    from sgp4.api import WGS72, Satrec
    now = time.time()
    stamp = datetime.datetime.fromtimestamp(now, datetime.timezone.utc)
    day = stamp.timetuple().tm_yday + (now % 86400) / 86400
    line1 = checksum(tle[1][:18] + f"{stamp.year % 100:02d}{day:012.8f}" + tle[1][32:])
    line2 = tle[2]
    sat = Satrec.twoline2rv(line1, line2, WGS72)
    lat, lon = subsatellite(sat, now + seconds)
    return line1, line2, sat, lat, lon


def off_target(sat, lat, lon, t, az, el):
    """Degrees between where a pose of the motors points (over 90°: back
    over the zenith) and the satellite a second after t."""
    pa, pe = (az, el) if el <= 90 else (az + 180, 180 - el)
    s_az, s_el = (float(v[0]) for v in satellite_elevations(sat, lat, lon, 0, np.array([t + 1.0])))
    c = (math.sin(math.radians(pe)) * math.sin(math.radians(s_el)) + math.cos(math.radians(pe))
         * math.cos(math.radians(s_el)) * math.cos(math.radians(pa - s_az)))
    return math.degrees(math.acos(max(-1, min(1, c))))
