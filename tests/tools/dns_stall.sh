#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A controller named by a host name while the DNS server takes queries and
# never answers (a station whose network is down): the name lookup must not
# hold the event thread. A blocking lookup left the panel's window and the
# rotator server of the panel and of kt90rotd deaf for the resolver's whole
# time-out at every connect, and kt90rotd tries again every few seconds.
# Runs in network, mount and user namespaces of its own: the stalled DNS
# server listens on their loopback, named by a resolv.conf seen only there.
# Usage: dns_stall.sh BIN_DIR   (exits 77, skipped, where namespaces cannot
# be made)
BIN_DIR=$1
if [ "${2:-}" != inside ]; then
  unshare -rnm true 2>/dev/null || { echo "no user namespaces here: skipped"; exit 77; }
  exec unshare -rnm "$0" "$BIN_DIR" inside
fi
. "$(dirname "$0")/../support/shell.sh"

ip link set lo up
# One server, one try of 3 s: a blocking lookup holds the thread 3 s.
printf 'nameserver 127.0.0.1\noptions timeout:3 attempts:1\n' >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf
socat -u UDP4-RECVFROM:53,bind=127.0.0.1,fork "OPEN:$work/queries,creat,append" &
pids+=($!)
# A query sent before it listens is refused at once, and the lookup fails
# fast instead of stalling.
dns_listening() { [ -n "$(ss -Hlun 'sport = :53' 2>/dev/null)" ]; }
wait_for 5 dns_listening

# Asks `_` every 50 ms for SECONDS; prints the longest wait for an answer in
# ms (a question never answered counts as 99999).
probe() { # PORT SECONDS
  local port=$1 end=$((SECONDS + $2)) longest=0 t0 t1 ms line
  connected() { exec 3<>"/dev/tcp/127.0.0.1/$port"; }
  wait_for 10 connected 2>/dev/null
  while [ $SECONDS -lt $end ]; do
    t0=${EPOCHREALTIME/./}
    printf '_\n' >&3
    if ! read -r -t 20 line <&3; then
      echo 99999
      return
    fi
    t1=${EPOCHREALTIME/./}
    ms=$(((t1 - t0) / 1000))
    [ $ms -gt $longest ] && longest=$ms
    sleep 0.05
  done
  exec 3>&-
  echo $longest
}
asked_dns() { [ -s "$work/queries" ]; }
check() { # WHO LONGEST
  if [ "$2" -ge 1000 ]; then
    echo "$1: the rotator server waited $2 ms for an answer while the host name was looked up" >&2
    exit 1
  fi
  echo "$1: longest answer $2 ms while the DNS server did not answer"
}

# The headless station.
printf '[Rotctld]\nPort=4533\n' >"$work/station.ini"
"$BIN_DIR/kt90rotd" --config "$work/station.ini" --tcp rotator.example:23 >"$work/rotd.log" 2>&1 &
rotd=$!
pids+=($rotd)
longest=$(probe 4533 4)
wait_for 5 asked_dns
check kt90rotd "$longest"
grep -q 'no link to rotator.example:23: Host lookup timed out' "$work/rotd.log" || {
  cat "$work/rotd.log" >&2
  exit 1
}
kill -TERM "$rotd"
status=0
wait "$rotd" || status=$?
[ $status -eq 0 ] || {
  echo "kt90rotd ended with $status" >&2
  cat "$work/rotd.log" >&2
  exit 1
}

# The panel, whose connection routine looks the name up for its ping.
rm -f "$work/queries"
mkdir -p "$work/panel"
cp "$BIN_DIR/norvakKT90dde" "$work/panel/"
printf '[Options]\nConnect via=ETH (RJ45)\nHOST IP=rotator.example\nHOST PORT=23\n[Rotctld]\nPort=4534\n' \
  >"$work/panel/norvakKT90dde.ini"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work" \
  "$work/panel/norvakKT90dde" >"$work/panel.log" 2>&1 &
panel=$!
pids+=($panel)
longest=$(probe 4534 4)
wait_for 5 asked_dns
check panel "$longest"
