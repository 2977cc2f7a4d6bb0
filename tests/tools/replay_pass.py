#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Replays a recorded pass through a hamlib network rotator as a station's
client does, with Hamlib's own Python bindings (ROT_MODEL_NETROTCTL): a set
position a second of the pass (sent at once, one after the other), and the
position read back after each. Fails when an answer is an error or a reading
lies outside the client's own turn.

  replay_pass.py PORT PASS.csv [--negative] [--as-given]

--negative sends azimuths in -180 ... 180, as some clients do; --as-given
reads from a server that passes azimuths on as they come (Use overlap=0),
whose readings are the motor's own angles, in no client's turn.
"""
import sys

import Hamlib


def main():
    port, path = int(sys.argv[1]), sys.argv[2]
    negative = "--negative" in sys.argv[3:]
    as_given = "--as-given" in sys.argv[3:]
    samples = [tuple(map(float, line.split(","))) for line in open(path) if not line.startswith("#")]
    Hamlib.rig_set_debug(Hamlib.RIG_DEBUG_NONE)
    rot = Hamlib.Rot(Hamlib.ROT_MODEL_NETROTCTL)
    rot.set_conf("rot_pathname", "127.0.0.1:%d" % port)
    rot.open()
    if rot.error_status != 0:
        sys.exit("cannot open the rotator: %d" % rot.error_status)
    # The server learns a client's turn from what it sends: 0 ... 360 until
    # the first negative azimuth, -180 ... 180 from then on.
    low, high = 0.0, 360.0
    for t, az, el in samples:
        if negative and az >= 180:
            az -= 360
        if az < 0:
            low, high = -180.0, 180.0
        rot.set_position(az, el)
        if rot.error_status != 0:
            sys.exit("t=%d: set_position(%.2f, %.2f) failed: %d" % (t, az, el, rot.error_status))
        read_az, _ = rot.get_position()
        if rot.error_status != 0:
            sys.exit("t=%d: get_position failed: %d" % (t, rot.error_status))
        if not as_given and not low <= read_az < high:
            sys.exit("t=%d: read %.2f, outside the client's %g ... %g" % (t, read_az, low, high))
    rot.close()
    print("%s: %d positions sent" % (path, len(samples)))


if __name__ == "__main__":
    main()
