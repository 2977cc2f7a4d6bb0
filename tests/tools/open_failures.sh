#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Each open failure names its target and its cause, against real peers:
#  - a serial port another program holds (kt90ctl watching it) is "in use by
#    another program" for kt90ctl and in kt90rotd's log, not a permission;
#  - a controller that refuses TCP is named with its host and port;
#  - with root, a port of the dialout group opened by a user outside it
#    gives the hint to join the group (the test drops to nobody).
# Usage: open_failures.sh BIN_DIR
BIN_DIR=$1
here=$(dirname "$0")
. "$here/../support/shell.sh"

fail() {
  echo "$*" >&2
  exit 1
}
expect_error() { # file text
  grep -qF -- "$2" "$1" || fail "expected \"$2\", got: $(cat "$1")"
}

"$BIN_DIR/kt90sim" --pty "$work/pty" >"$work/sim.log" 2>&1 &
pids+=($!)
wait_for 10 test -L "$work/pty"
"$BIN_DIR/kt90ctl" --serial "$work/pty" watch >"$work/watch.log" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/watch.log"

status=0
"$BIN_DIR/kt90ctl" --serial "$work/pty" status >/dev/null 2>"$work/ctl.err" || status=$?
[ "$status" -eq 1 ] || fail "kt90ctl on a port in use: status $status"
expect_error "$work/ctl.err" "kt90ctl: Cannot open $work/pty: in use by another program"

printf '[Options]\nReconnect (s)=1\n[Rotctld]\nPort=0\n' >"$work/station.ini"
"$BIN_DIR/kt90rotd" --config "$work/station.ini" --serial "$work/pty" --baud 9600 \
  >"$work/rotd.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q 'no link to' "$work/rotd.log"
expect_error "$work/rotd.log" \
  "no link to $work/pty at 9600 Bd: Cannot open $work/pty: in use by another program. Trying again every 1 s."

# A port nobody listens on: the connection is refused.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
status=0
"$BIN_DIR/kt90ctl" --tcp "127.0.0.1:$port" status >/dev/null 2>"$work/tcp.err" || status=$?
[ "$status" -eq 1 ] || fail "kt90ctl on a refused port: status $status"
expect_error "$work/tcp.err" "kt90ctl: Cannot connect to 127.0.0.1:$port: Connection refused"

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the user outside the dialout group is not tried (it needs another user)"
  exit 0
fi
device=$(readlink -f "$work/pty")
chgrp dialout "$device"
chmod 660 "$device"
chmod 755 "$work"
status=0
setpriv --reuid=nobody --regid=nogroup --clear-groups \
  "$BIN_DIR/kt90ctl" --serial "$device" status >/dev/null 2>"$work/perm.err" || status=$?
[ "$status" -eq 1 ] || fail "kt90ctl as nobody: status $status"
expect_error "$work/perm.err" \
  "kt90ctl: Cannot open $device: no permission (add yourself to the dialout group: sudo adduser \$USER dialout, then log in again)"
echo "ok"
