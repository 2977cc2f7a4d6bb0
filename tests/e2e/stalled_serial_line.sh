#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A serial line whose far side stops taking bytes (a ser2net or socat bridge
# whose network stalled; here the simulator stopped on its pseudo-terminal,
# whose buffer is then filled): the panel's writes cannot complete. A write
# that waited blocked held the window for a second at every command; the
# window manager's ping, standing for the operator, must be answered
# throughout, and the poll goes on once the line moves again.
# Usage: stalled_serial_line.sh BIN_DIR WMPING
BIN_DIR=$1
WMPING=$2
. "$(dirname "$0")/xsession.sh"

start_x
start_sim --pty "$work/tty"
# The line is opened here before the panel opens it for itself alone: once
# it has, only root could open it again.
exec 5>"$work/tty"
panel_link="Connect via=COM (RS232)\nSelected port=$work/tty"
start_panel "Timeout (ms)=500"

kill -STOP "$sim"
# Fill what the pseudo-terminal holds, until it takes nothing more.
full() { [ "$(dd if=/dev/zero bs=1k count=256 oflag=nonblock 2>&1 >&5 | sed -n 's/ bytes.*//p')" = 0 ]; }
wait_for 10 full

window_answers "the serial line took no bytes (time-out 500 ms)" 4 500

# The line moves again: the poll goes on.
statuses() { grep -c '^<- 57 .* 1F 20' "$work/sim.log" || true; }
before=$(statuses)
kill -CONT "$sim"
polled_again() { [ "$(statuses)" -ge $((before + 2)) ]; }
wait_for 10 polled_again
echo "the line moved again and the poll went on"
