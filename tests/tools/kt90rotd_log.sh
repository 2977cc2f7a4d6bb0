#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# kt90rotd's log stays quiet and says why: a flood of commands refused while
# the controller is away is one line (the rest counted), so are the tries
# to reach it every second, a client that closes has "left", and one
# dropped says why.
# Usage: kt90rotd_log.sh BIN_DIR
BIN_DIR=$1
. "$(dirname "$0")/../support/shell.sh"

# No controller: nothing listens where the link points.
gone=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[Options]\nReconnect (s)=1\n[Rotctld]\nPort=0\n' >"$work/station.ini"
"$BIN_DIR/kt90rotd" --config "$work/station.ini" --tcp "127.0.0.1:$gone" >"$work/rotd.log" 2>&1 &
pids+=($!)
started=$SECONDS
logged() { [ "$(grep -c "$1" "$work/rotd.log" || true)" -ge "$2" ]; }
running_for() { [ $((SECONDS - started)) -ge "$1" ]; }
wait_for 10 grep -q 'rotctld: 127.0.0.1:' "$work/rotd.log"
port=$(sed -n 's/.*rotctld: 127.0.0.1:\([0-9]*\),.*/\1/p' "$work/rotd.log" | head -n1)

# 200 position requests and 50 targets on one connection, then q.
python3 - "$port" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10)
f = s.makefile("rwb")
for line in [b"p\n"] * 200 + [b"P 10 20\n"] * 50:
    f.write(line)
    f.flush()
    if not f.readline().startswith(b"RPRT -"):
        sys.exit("a refusal was expected")
f.write(b"q\n")
f.flush()
PY
# A second client that closes without a word, once it is served.
exec 3<>"/dev/tcp/127.0.0.1/$port"
wait_for 10 logged ' connected$' 2
exec 3>&-
wait_for 10 logged ' left$' 2

# Three tries at least have failed by now.
wait_for 10 running_for 3
refused=$(grep -c 'refused' "$work/rotd.log" || true)
tries=$(grep -c 'no link to\|connecting to' "$work/rotd.log" || true)
if [ "$refused" -gt 2 ] || [ "$tries" -gt 2 ] || grep -q 'dropped' "$work/rotd.log"; then
  echo "$refused lines of refusals for 250 requests, $tries of tries, or a client that left was dropped:" >&2
  cat "$work/rotd.log" >&2
  exit 1
fi

# A serial controller that says nothing (as at a rate not its own): the
# hint names the rate, and the tries after the first add no lines.
"$BIN_DIR/kt90sim" --pty "$work/pty" --silent >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -L "$work/pty"
"$BIN_DIR/kt90rotd" --config "$work/station.ini" --serial "$work/pty" --baud 9600 \
  >"$work/serial.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q "Nothing usable came back at 9600 Bd: is that the controller's rate" \
  "$work/serial.log" || { cat "$work/serial.log" >&2; exit 1; }
started=$SECONDS
wait_for 10 running_for 3
lines=$(wc -l <"$work/serial.log")
if [ "$lines" -gt 8 ]; then
  echo "$lines lines for a controller that stays silent:" >&2
  cat "$work/serial.log" >&2
  exit 1
fi
echo "ok: $(wc -l <"$work/rotd.log") and $lines lines"
